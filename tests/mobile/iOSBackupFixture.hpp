/*
 * Builds the backup folders the mobile tests read, in a plain form and an encrypted form.
 * BackupFolder writes Info.plist, Manifest.plist and databases straight into the folder and
 * records each database in Manifest.db under an id hashed from its domain and path.
 * EncryptedBackupFolder first creates each database and its Manifest.db row in a staging folder,
 * then writes the database into the backup encrypted with its own random key. That key is wrapped
 * by a class key, and the class keys are wrapped by a key derived from the password and stored in
 * the keybag. seal must come last: it writes the keybag and manifest key into Manifest.plist and
 * encrypts the staged Manifest.db into the backup.
 */
#pragma once

// Builds small iPhone backup folders for the tests and benchmarks: property
// lists written as XML or binary, and SQLite databases made from SQL text and
// registered in Manifest.db under their hashed names.

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {

inline std::string backupSchema(const char* name) {
    // Schema SQL is read from tests/mobile/backup under the source tree set by CORVANE_SOURCE_DIR
    // at build time.
    return files::readAll(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/mobile/backup" / name).value();
}

// Runs SQL text against a database file, creating it.
inline void runSQL(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
    char* error = nullptr;
    // Test databases need no durability: no syncs, no journal file.
    const int status = sqlite3_exec(db, ("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;" + sql).c_str(),
                                    nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases the buffer, and the database is closed
    // before the throw, so a failed run leaves no open handle.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (status != SQLITE_OK) throw std::runtime_error(message + " in " + file.string());
}

// A property-list dictionary's XML body (the <key>/<value> lines) as a whole XML plist.
inline std::string xmlPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           entries + "</dict>\n</plist>\n";
}

// The same property list in the binary form.
inline std::string binaryPlist(const std::string& xml) {
    // Parses the XML with libplist and writes it back out in binary form, freeing both the buffer
    // libplist allocated and the parsed tree.
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    std::free(bytes);
    plist_free(root);
    return binary;
}

// An unencrypted backup folder, created on construction; each method writes its files straight
// into it.
class BackupFolder {
public:
    explicit BackupFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }
    const std::filesystem::path& path() const { return folder_; }

    void writeInfo(const std::string& bytes) const { writeFile(folder_ / "Info.plist", bytes); }
    void writeInfo(const std::string& name, const std::string& udid, const std::string& version,
                   const std::string& isoDate) const {
        writeInfo(xmlPlist("<key>Device Name</key><string>" + name + "</string>\n<key>Unique Identifier</key><string>" +
                           udid + "</string>\n<key>Product Version</key><string>" + version +
                           "</string>\n<key>Last Backup Date</key><date>" + isoDate + "</date>\n"));
    }
    void writeManifestPlist(bool encrypted) const {
        writeFile(folder_ / "Manifest.plist",
                  xmlPlist(std::string("<key>IsEncrypted</key>") + (encrypted ? "<true/>" : "<false/>") + "\n"));
    }
    // Manifest.db with its schema and no files yet.
    void createManifest() const { runSQL(folder_ / "Manifest.db", backupSchema("manifest.sql")); }

    static std::string fileIDFor(const std::string& domain, const std::string& relativePath) {
        // A file id is the first 40 of the 64 hex digits of SHA-256 over "domain-relativePath",
        // for example over "HomeDomain-Library/SMS/sms.db" for the SMS database.
        return QuorChecksum::sha256Hex(domain + "-" + relativePath).substr(0, 40);
    }
    // Registers a phone file under `fileID` in Manifest.db.
    void registerFile(const std::string& domain, const std::string& relativePath, const std::string& fileID,
                      int flags = 1) const {
        // The row stores the id, domain, path and flags, with a one-byte blob in the last column.
        runSQL(folder_ / "Manifest.db", "INSERT INTO Files VALUES ('" + fileID + "', '" + domain + "', '" +
                                            relativePath + "', " + std::to_string(flags) + ", x'00');");
    }
    // Where a file with this id lies: in its two-character sub-folder, or flat.
    std::filesystem::path locationOf(const std::string& fileID, bool flat = false) const {
        // For the id "ab12…" the nested location is folder/ab/ab12…; `flat` puts the file straight
        // in the folder.
        return flat ? folder_ / fileID : folder_ / fileID.substr(0, 2) / fileID;
    }
    // A database made from SQL text, registered in the manifest; returns its location.
    std::filesystem::path addDatabase(const std::string& domain, const std::string& relativePath,
                                      const std::string& sql, bool flat = false) const {
        // The id comes from domain and path, so adding the same file twice makes a second row with
        // the same id and writes into the same database.
        const std::string fileID = fileIDFor(domain, relativePath);
        registerFile(domain, relativePath, fileID);
        const auto location = locationOf(fileID, flat);
        std::filesystem::create_directories(location.parent_path());
        runSQL(location, sql);
        return location;
    }
    std::filesystem::path addSMS(const std::string& rowsSQL, bool flat = false) const {
        // The SMS schema is prepended to the caller's rows, so `rowsSQL` holds only INSERTs.
        return addDatabase("HomeDomain", "Library/SMS/sms.db", backupSchema("sms.sql") + rowsSQL, flat);
    }
    std::filesystem::path addWhatsApp(const std::string& rowsSQL) const {
        return addDatabase("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite",
                           backupSchema("whatsapp.sql") + rowsSQL);
    }

private:
    std::filesystem::path folder_;
};

// What an encrypted backup needs, made with OpenSSL's own one-call functions
// (so the reader's stepwise derivation is checked against them).
namespace crypt {

inline std::string randomBytes(std::size_t count) {
    // Fills `count` bytes from OpenSSL's random generator.
    std::string bytes(count, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count));
    return bytes;
}

inline std::string pbkdf2(const EVP_MD* md, const std::string& password, const std::string& salt, int rounds) {
    // Always derives a 32-byte key, the AES-256 key size the fixture uses everywhere.
    std::string key(32, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds, md,
                      32, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

// One OpenSSL cipher run over `input` (AES-256 key wrap, or CBC with PKCS#7 padding and a zero IV).
inline std::string cipher(const EVP_CIPHER* type, const std::string& key, const std::string& input) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // OpenSSL's EVP interface refuses wrap-mode ciphers unless this flag is set; it does not
    // affect CBC.
    EVP_CIPHER_CTX_set_flags(context, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    const unsigned char iv[16] = {};
    EVP_EncryptInit_ex(context, type, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       type == EVP_aes_256_cbc() ? iv : nullptr);
    // The extra 32 bytes cover both the padding block CBC may add and the 8 bytes key wrap adds;
    // the string is then cut to what was written.
    std::string out(input.size() + 32, '\0');
    int length = 0, last = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptUpdate(context, bytes, &length, reinterpret_cast<const unsigned char*>(input.data()),
                      static_cast<int>(input.size()));
    EVP_EncryptFinal_ex(context, bytes + length, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(length + last));
    return out;
}

inline std::string wrap(const std::string& kek, const std::string& key) { return cipher(EVP_aes_256_wrap(), kek, key); }
inline std::string encrypt(const std::string& key, const std::string& plain) {
    return cipher(EVP_aes_256_cbc(), key, plain);
}

inline std::string record(const char tag[5], const std::string& value) {
    // Tag-length-value form: four tag characters, a four-byte big-endian length, then the value; a
    // 20-byte salt becomes "SALT", 00 00 00 14, then the salt.
    std::string out(tag, 4);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value.size() >> shift) & 0xFF);
    return out + value;
}
inline std::string number(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}
// The four bytes low first, the form used for the class prefix of wrapped keys: class 3 becomes 03
// 00 00 00.
inline std::string littleEndian(std::uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

inline std::string hex(const std::string& bytes) {
    // Lowercase hex, used to write a blob as an x'…' SQL literal.
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Frees `root` after writing it, so callers hand over the tree and must not use it afterwards.
inline std::string toBinary(plist_t root) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(root);
    return out;
}

}  // namespace crypt

// An encrypted backup made with a known password: a keybag with the given
// round counts and protection classes, Manifest.db and every database
// encrypted with their own keys. Databases are first built in `staging`
// (outside the backup), then sealed into it.
class EncryptedBackupFolder {
public:
    // Settings for the encrypted backup; DPIC and ITER are the keybag record tags that carry the
    // two round counts.
    struct Options {
        std::string password = "correct horse";
        std::uint32_t passwordRounds = 10;  // DPIC
        std::uint32_t rounds = 10;          // ITER
        std::set<std::uint32_t> classes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        std::uint32_t manifestClass = 4;
    };

    EncryptedBackupFolder(std::filesystem::path folder, std::filesystem::path staging, Options options)
        : backup_(std::move(folder)), staging_(std::move(staging)), options_(std::move(options)) {
        // The staged Manifest.db gets its schema at once, and each listed class gets a random
        // 32-byte key that stays fixed for the object's lifetime.
        std::filesystem::create_directories(staging_);
        runSQL(staging_ / "Manifest.db", backupSchema("manifest.sql"));
        for (const auto protectionClass : options_.classes) classKeys_[protectionClass] = crypt::randomBytes(32);
    }
    const BackupFolder& backup() const { return backup_; }
    const std::filesystem::path& path() const { return backup_.path(); }

    // The keybag's bytes, as Manifest.plist carries them.
    std::string keybag() const {
        // Salts are new on each call, so two calls give different bytes, yet both unwrap to the
        // same class keys. The password goes through SHA-256 PBKDF2 with the DPSL salt and DPIC
        // rounds, and that result goes through SHA-1 PBKDF2 with the SALT salt and ITER rounds.
        const std::string passwordSalt = crypt::randomBytes(20), salt = crypt::randomBytes(20);
        const std::string stretched = crypt::pbkdf2(EVP_sha256(), options_.password, passwordSalt,
                                                    static_cast<int>(options_.passwordRounds));
        const std::string passwordKey = crypt::pbkdf2(EVP_sha1(), stretched, salt, static_cast<int>(options_.rounds));
        std::string bag = crypt::record("VERS", crypt::number(3)) + crypt::record("TYPE", crypt::number(1)) +
                          crypt::record("UUID", crypt::randomBytes(16)) + crypt::record("HMCK", crypt::randomBytes(40)) +
                          crypt::record("WRAP", crypt::number(0)) + crypt::record("SALT", salt) +
                          crypt::record("ITER", crypt::number(options_.rounds)) +
                          crypt::record("DPWT", crypt::number(1)) +
                          crypt::record("DPIC", crypt::number(options_.passwordRounds)) +
                          crypt::record("DPSL", passwordSalt);
        // One group of records per class, in ascending class order because the keys live in a
        // std::map; each WPKY is the class key wrapped under the derived password key.
        for (const auto& [protectionClass, key] : classKeys_) {
            bag += crypt::record("UUID", crypt::randomBytes(16)) + crypt::record("CLAS", crypt::number(protectionClass)) +
                   crypt::record("WRAP", crypt::number(3)) + crypt::record("KTYP", crypt::number(0)) +
                   crypt::record("WPKY", crypt::wrap(passwordKey, key));
        }
        return bag;
    }

    // A database made from SQL text, encrypted with its own key of `protectionClass`.
    void addDatabase(const std::string& domain, const std::string& relativePath, const std::string& sql,
                     std::uint32_t protectionClass = 3) {
        // The plain database is built in staging, so the backup folder only ever holds the
        // encrypted copy.
        const std::string fileID = BackupFolder::fileIDFor(domain, relativePath);
        const auto plain = staging_ / fileID;
        runSQL(plain, sql);
        const std::string fileKey = crypt::randomBytes(32);
        // A class the keybag lacks still gets a wrapping, under a key nobody has.
        const auto classKey = classKeys_.count(protectionClass) ? classKeys_.at(protectionClass) : crypt::randomBytes(32);
        // The stored key is the four-byte little-endian class followed by the 40-byte wrapped file
        // key, 44 bytes in all.
        const std::string encryptionKey = crypt::littleEndian(protectionClass) + crypt::wrap(classKey, fileKey);
        const auto location = backup_.locationOf(fileID);
        std::filesystem::create_directories(location.parent_path());
        writeFile(location, crypt::encrypt(fileKey, files::readAll(plain).value()));
        // The row goes into the staged Manifest.db, so databases must be added before seal; rows
        // added later reach the backup only if seal runs again.
        runSQL(staging_ / "Manifest.db", "INSERT INTO Files VALUES ('" + fileID + "', '" + domain + "', '" +
                                             relativePath + "', 1, x'" + crypt::hex(fileRecord(encryptionKey)) + "');");
    }
    void addSMS(const std::string& rowsSQL, std::uint32_t protectionClass = 3) {
        addDatabase("HomeDomain", "Library/SMS/sms.db", backupSchema("sms.sql") + rowsSQL, protectionClass);
    }

    // Writes Info.plist, Manifest.plist (with `keybagBytes`, default: the real one) and the encrypted Manifest.db.
    void seal(std::optional<std::string> keybagBytes = std::nullopt) {
        // Writes Info.plist with fixed device values, then Manifest.plist in binary form, then the
        // encrypted Manifest.db.
        backup_.writeInfo("Locked iPhone", "UDID-LOCKED", "17.5", "2026-12-02T10:00:00Z");
        const std::string manifestKey = crypt::randomBytes(32);
        plist_t manifest = plist_new_dict();
        plist_dict_set_item(manifest, "IsEncrypted", plist_new_bool(1));
        // The supplied bytes replace the generated keybag, but the manifest key is still wrapped
        // under the real class key.
        const std::string bag = keybagBytes.value_or(keybag());
        plist_dict_set_item(manifest, "BackupKeyBag", plist_new_data(bag.data(), bag.size()));
        // `manifestClass` must be among the listed classes, otherwise at() throws
        // std::out_of_range.
        const std::string wrapped = crypt::littleEndian(options_.manifestClass) +
                                    crypt::wrap(classKeys_.at(options_.manifestClass), manifestKey);
        plist_dict_set_item(manifest, "ManifestKey", plist_new_data(wrapped.data(), wrapped.size()));
        writeFile(backup_.path() / "Manifest.plist", crypt::toBinary(manifest));
        writeFile(backup_.path() / "Manifest.db",
                  crypt::encrypt(manifestKey, files::readAll(staging_ / "Manifest.db").value()));
    }

    // A file's record in Manifest.db: a keyed archive whose root names the file's key.
    static std::string fileRecord(const std::string& encryptionKey) {
        // A keyed archive: $top.root is UID 1, which points at $objects[1], a dictionary whose
        // EncryptionKey is UID 2, which points at $objects[2], holding the key bytes under
        // NS.data; $objects[0] is the "$null" placeholder.
        plist_t root = plist_new_dict();
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", plist_new_uid(1));
        plist_dict_set_item(root, "$top", top);
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_t file = plist_new_dict();
        plist_dict_set_item(file, "EncryptionKey", plist_new_uid(2));
        plist_dict_set_item(file, "ProtectionClass", plist_new_uint(3));
        plist_array_append_item(objects, file);
        plist_t key = plist_new_dict();
        plist_dict_set_item(key, "NS.data", plist_new_data(encryptionKey.data(), encryptionKey.size()));
        plist_array_append_item(objects, key);
        plist_dict_set_item(root, "$objects", objects);
        return crypt::toBinary(root);
    }

private:
    BackupFolder backup_;
    std::filesystem::path staging_;
    Options options_;
    // Class number to its plain 32-byte key; written into the keybag only in wrapped form.
    std::map<std::uint32_t, std::string> classKeys_;
};

}  // namespace corvane::testing
