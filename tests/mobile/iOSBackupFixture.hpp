#pragma once

// Builds small iPhone backup folders for the tests and benchmarks: property
// lists written as XML or binary, and SQLite databases made from SQL text and
// registered in Manifest.db under their hashed names.

#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {

inline std::string backupSchema(const char* name) {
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
        return QuorChecksum::sha256Hex(domain + "-" + relativePath).substr(0, 40);
    }
    // Registers a phone file under `fileID` in Manifest.db.
    void registerFile(const std::string& domain, const std::string& relativePath, const std::string& fileID,
                      int flags = 1) const {
        runSQL(folder_ / "Manifest.db", "INSERT INTO Files VALUES ('" + fileID + "', '" + domain + "', '" +
                                            relativePath + "', " + std::to_string(flags) + ", x'00');");
    }
    // Where a file with this id lies: in its two-character sub-folder, or flat.
    std::filesystem::path locationOf(const std::string& fileID, bool flat = false) const {
        return flat ? folder_ / fileID : folder_ / fileID.substr(0, 2) / fileID;
    }
    // A database made from SQL text, registered in the manifest; returns its location.
    std::filesystem::path addDatabase(const std::string& domain, const std::string& relativePath,
                                      const std::string& sql, bool flat = false) const {
        const std::string fileID = fileIDFor(domain, relativePath);
        registerFile(domain, relativePath, fileID);
        const auto location = locationOf(fileID, flat);
        std::filesystem::create_directories(location.parent_path());
        runSQL(location, sql);
        return location;
    }
    std::filesystem::path addSMS(const std::string& rowsSQL, bool flat = false) const {
        return addDatabase("HomeDomain", "Library/SMS/sms.db", backupSchema("sms.sql") + rowsSQL, flat);
    }
    std::filesystem::path addWhatsApp(const std::string& rowsSQL) const {
        return addDatabase("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite",
                           backupSchema("whatsapp.sql") + rowsSQL);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace corvane::testing
