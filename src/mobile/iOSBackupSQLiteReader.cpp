/*
 * Reads iPhone backups from disk through SQLite: Manifest.db maps a domain and relative path to a
 * hashed file id, which locate turns into a file under the backup folder, and openPhoneDatabase
 * opens that file directly or decrypted in memory with keys_. readMessageRows runs one of two
 * statements whose six columns share one layout and hands the rows to iOSBackupRows for grouping
 * into threads. Encrypted backups need keys_: readsEncrypted throws before any database is opened
 * without them. Discovery and size estimation only read Info.plist and walk folders, so they never
 * throw.
 */
#include "mobile/iOSBackupSQLiteReader.hpp"

#include <algorithm>
#include <limits>

#include "kit/foundation/XdgDirs.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/iOSBackupCrypto.hpp"
#include "mobile/iOSBackupPath.hpp"
#include "mobile/iOSBackupPlist.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

// Two bound parameters: domain, then relative path; column 1 holds the record's wrapped file key,
// read only for encrypted backups.
constexpr std::string_view manifestLookupSQL =
    "SELECT fileID, file FROM Files WHERE domain = ? AND relativePath = ? LIMIT 1;";

// Yields the same six columns in the same order as messagesQuery (row id, sender, from-me flag,
// text, date, chat key), because readMessageRows reads both by position; here the date column is a
// real number, read with doubleAt.
constexpr std::string_view whatsAppSQL =
    "SELECT m.Z_PK, COALESCE(s.ZPARTNERNAME, COALESCE(s.ZCONTACTJID, 'WhatsApp Chat')),\n"
    "       m.ZISFROMME, COALESCE(m.ZTEXT, ''), m.ZMESSAGEDATE,\n"
    "       COALESCE(s.ZCONTACTJID, CAST(m.ZCHATSESSION AS TEXT))\n"
    "FROM ZWAMESSAGE m\n"
    "LEFT JOIN ZWACHATSESSION s ON m.ZCHATSESSION = s.Z_PK\n"
    "WHERE m.ZTEXT IS NOT NULL AND length(m.ZTEXT) > 0\n"
    "  AND (?1 IS NULL OR COALESCE(s.ZCONTACTJID, CAST(m.ZCHATSESSION AS TEXT), '') = ?1)\n"
    "ORDER BY m.ZMESSAGEDATE ASC;";

// Newest paths first because of the descending sort on relativePath; the single parameter is the
// row limit.
constexpr std::string_view cameraRollSQL =
    "SELECT fileID, relativePath FROM Files\n"
    "WHERE domain = 'CameraRollDomain' AND flags = 1 AND relativePath LIKE 'Media/DCIM/%'\n"
    "ORDER BY relativePath DESC\n"
    "LIMIT ?;";

// readThread strips these prefixes to recover the chat key that messagesThreads and
// whatsAppThreads put behind them.
constexpr std::string_view messagesPrefix = "ios-sms-";
constexpr std::string_view whatsAppPrefix = "ios-wa-";

// Why a statement did not compile or run: a file SQLite cannot read as a whole
// database is damaged; an intact one of another schema does not match.
MobileCoreError unreadable(const iOSBackupDatabase& db, std::string_view name, std::string_view what) {
    // The error text joins name and what, so "sms.db" with " schema mismatch" reads "sms.db schema
    // mismatch".
    if (!db.isIntact()) return MobileCoreError::backupDamaged(std::string(name));
    return MobileCoreError::databaseMissing(std::string(name) + std::string(what));
}

std::string lastComponent(const fs::path& folder) {
    const fs::path name = folder.filename();
    // A folder given with a trailing slash has an empty filename, so the parent's name is used:
    // "/x/backup/" yields "backup".
    return (name.empty() ? folder.parent_path().filename() : name).string();
}

}  // namespace

bool iOSBackupSQLiteReader::isEncrypted(const fs::path& folder) {
    const auto bytes = iOSBackupPlist::readFile(folder, "Manifest.plist");
    return bytes && iOSBackupPlist::decodeIsEncrypted(*bytes);
}

// The databases of an encrypted backup are ciphertext: never opened without the keys.
bool iOSBackupSQLiteReader::readsEncrypted(const fs::path& folder) const {
    if (!isEncrypted(folder)) return false;
    // Only reached for encrypted backups; a reader built without keys refuses rather than handing
    // ciphertext to SQLite.
    if (!keys_) throw MobileCoreError::backupEncrypted();
    return true;
}

// Decrypted into memory when encrypted; what does not decrypt to SQLite is damaged.
iOSBackupDatabase iOSBackupSQLiteReader::openManifest(const fs::path& folder) const {
    // Throws backupEncrypted before any file is touched when keys_ is missing.
    const bool encrypted = readsEncrypted(folder);
    const auto inside = iOSBackupPath::inside(folder, "Manifest.db");
    if (!inside) throw MobileCoreError::databaseMissing("Manifest.db");
    const fs::path& file = *inside;
    if (!encrypted) {
        auto db = iOSBackupDatabase::open(file);
        if (!db) throw MobileCoreError::databaseMissing("Manifest.db");
        return std::move(*db);
    }
    std::error_code ec;
    // Checked before decrypting so an absent file reads as missing, while a present one that does
    // not decrypt to SQLite reads as damaged.
    if (!fs::is_regular_file(file, ec)) throw MobileCoreError::databaseMissing("Manifest.db");
    auto db = iOSBackupDatabase::openTransformed(file, [&](unsigned char* bytes, std::size_t size) {
        return iOSBackupCrypto::decryptInPlace(keys_->manifestKey(), bytes, size);
    });
    if (!db) throw MobileCoreError::backupDamaged("Manifest.db");
    return std::move(*db);
}

iOSBackupSQLiteReader::FileRecord iOSBackupSQLiteReader::lookUp(const fs::path& folder, std::string_view domain,
                                                                std::string_view relativePath) const {
    // Called before openManifest, which repeats the check, so the encrypted flag is known here for
    // reading the file key below.
    const bool encrypted = readsEncrypted(folder);
    const auto manifest = openManifest(folder);
    auto statement = manifest.prepare(manifestLookupSQL);
    if (!statement) throw unreadable(manifest, "Manifest.db", " query failed");
    statement->bindText(1, domain);
    statement->bindText(2, relativePath);
    // No matching row, or a row with a NULL fileID, both report the phone file as missing under
    // its relative path.
    if (statement->step() != iOSBackupDatabase::Statement::Step::row || statement->isNullAt(0)) {
        throw MobileCoreError::databaseMissing(std::string(relativePath));
    }
    FileRecord record{statement->textAt(0), {}};
    // A malformed id is treated like no record, so it never reaches locate and the folder path it
    // builds.
    if (!iOSBackupRows::isFileID(record.fileID)) throw MobileCoreError::databaseMissing(std::string(relativePath));
    if (encrypted) {
        // Only encrypted records carry a key; leaving encryptionKey empty is what tells
        // openPhoneDatabase to open the file without decrypting.
        auto key = iOSBackupPlist::decodeFileKey(statement->blobAt(1));
        if (!key) throw MobileCoreError::backupDamaged(std::string(relativePath));
        record.encryptionKey = std::move(*key);
    }
    return record;
}

fs::path iOSBackupSQLiteReader::locate(const fs::path& folder, const std::string& fileID) const {
    // Tries the hashed layout first, folder/ab/ab12…, taking the first two characters of the id as
    // the subfolder, then the flat layout folder/ab12….
    const fs::path hashed = folder / fileID.substr(0, 2) / fileID;
    std::error_code ec;
    const fs::path found = fs::exists(hashed, ec) ? hashed : folder / fileID;
    // A link leading out of the backup stands for no file: the folder itself, which opens as nothing.
    return iOSBackupPath::inside(folder, found.lexically_relative(folder)).value_or(folder);
}

iOSBackupDatabase iOSBackupSQLiteReader::openPhoneDatabase(const fs::path& folder, std::string_view domain,
                                                           std::string_view relativePath,
                                                           std::string_view name) const {
    // lookUp has already run readsEncrypted, so a non-empty encryptionKey below implies keys_ is
    // set.
    const FileRecord record = lookUp(folder, domain, relativePath);
    const fs::path file = locate(folder, record.fileID);
    if (record.encryptionKey.empty()) {
        auto db = iOSBackupDatabase::open(file);
        if (db) return std::move(*db);
        std::error_code ec;
        // There, but SQLite refuses it: damaged rather than missing.
        if (fs::is_regular_file(file, ec)) throw MobileCoreError::backupDamaged(std::string(name));
        throw MobileCoreError::databaseMissing(std::string(name));
    }
    // A file whose protection class has no key in the keybag cannot be opened.
    const auto key = keys_->fileKey(record.encryptionKey);
    // A wrapped key the keybag cannot unwrap leaves the file unreadable, reported as damaged.
    if (!key) throw MobileCoreError::backupDamaged(std::string(name));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw MobileCoreError::databaseMissing(std::string(name));
    auto db = iOSBackupDatabase::openTransformed(file, [&](unsigned char* bytes, std::size_t size) {
        return iOSBackupCrypto::decryptInPlace(*key, bytes, size);
    });
    if (!db) throw MobileCoreError::backupDamaged(std::string(name));
    return std::move(*db);
}

std::vector<iOSBackupRows::MessageRow> iOSBackupSQLiteReader::readMessageRows(
    const fs::path& folder, std::string_view domain, std::string_view relativePath, std::string_view name,
    std::string_view sql, bool realDates, std::optional<std::string_view> chatKey) const {
    // Every failure to find, decrypt or open the database throws from here, before any row is
    // read.
    auto db = openPhoneDatabase(folder, domain, relativePath, name);
    auto statement = db.prepare(sql);
    if (!statement) throw unreadable(db, name, " schema mismatch");
    // Left unbound, ?1 stays NULL and the statement's filter passes every row.
    if (chatKey) statement->bindText(1, *chatKey);

    std::vector<iOSBackupRows::MessageRow> rows;
    for (;;) {
        const auto step = statement->step();
        if (step == iOSBackupDatabase::Statement::Step::done) break;
        // A damaged page mid-way: no half conversation is handed out as if it were whole.
        if (step == iOSBackupDatabase::Statement::Step::failed) throw MobileCoreError::backupDamaged(std::string(name));
        iOSBackupRows::MessageRow row;
        // Column positions follow the shared layout of messagesQuery and whatsAppSQL; rows arrive
        // in ascending date order as both statements sort them.
        row.rowID = statement->int64At(0);
        row.sender = statement->textAt(1);
        row.isFromMe = statement->int64At(2) != 0;
        row.text = statement->textAt(3);
        // realDates selects WhatsApp's real seconds; sms.db dates are integers that messagesDate
        // scales by size.
        row.date = realDates ? iOSBackupRows::whatsAppDate(statement->doubleAt(4))
                             : iOSBackupRows::messagesDate(statement->int64At(4));
        row.chatKey = statement->textAt(5);
        rows.push_back(std::move(row));
    }
    return rows;
}

fs::path iOSBackupSQLiteReader::defaultAppleBackupRoot() {
    return xdg::dataHome() / "Halvenor" / "Corvane" / "MobileSync" / "Backup";
}

std::vector<MobileBackupSnapshot> iOSBackupSQLiteReader::discoverBackups(const std::vector<fs::path>& roots) const {
    std::vector<MobileBackupSnapshot> snapshots;
    for (const auto& root : roots) {
        // A root that is itself a backup is added once and its children are not searched.
        if (auto snapshot = inspectBackupDirectory(root)) {
            snapshots.push_back(std::move(*snapshot));
            continue;
        }
        std::error_code ec;
        // An unreadable root is skipped silently, keeping the promise that discovery never fails.
        fs::directory_iterator it(root, ec);
        if (ec) continue;
        std::vector<fs::path> children;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            // Names starting with a dot are skipped as hidden.
            if (!name.empty() && name.front() != '.') children.push_back(it->path());
        }
        // Listing order is the file system's; sorting keeps equal dates in a stable order.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            if (auto snapshot = inspectBackupDirectory(child)) snapshots.push_back(std::move(*snapshot));
        }
    }
    // Stable, so backups with equal dates keep root order, then sorted child order.
    std::stable_sort(snapshots.begin(), snapshots.end(), [](const MobileBackupSnapshot& a, const MobileBackupSnapshot& b) {
        return a.createdAt > b.createdAt;
    });
    return snapshots;
}

std::optional<MobileBackupSnapshot> iOSBackupSQLiteReader::inspectBackupDirectory(const fs::path& folder) const {
    const auto bytes = iOSBackupPlist::readFile(folder, "Info.plist");
    if (!bytes) return std::nullopt;
    const auto info = iOSBackupPlist::decodeInfo(*bytes);
    if (!info) return std::nullopt;
    const std::string folderName = lastComponent(folder);
    // Falls back from the device name to the display name to the folder name.
    std::string deviceName = info->deviceName.value_or(info->displayName.value_or(folderName));
    std::string identifier = info->uniqueIdentifier.value_or(folderName);
    std::string osVersion = info->productVersion ? "iOS " + *info->productVersion : std::string("iOS");
    // A backup without a date is stamped with the current time, so it sorts among the newest.
    const TimePoint createdAt = info->lastBackupDate.value_or(std::chrono::system_clock::now());
    return MobileBackupSnapshot(folder.string(), MobilePlatform::ios, std::move(deviceName), std::move(identifier),
                                std::move(osVersion), folder.string(), createdAt, estimateFolderSize(folder),
                                isEncrypted(folder), "iOS Backup");
}

// Directories and other entries also count toward the entry limit, not only files.
std::int64_t iOSBackupSQLiteReader::estimateFolderSize(const fs::path& folder) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    std::int64_t total = 0;
    int entries = 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The walk is bounded: a huge backup is under-counted rather than walked for minutes.
        if (++entries > 4001) break;
        std::error_code statusError;
        // Links are not followed: a file elsewhere is no part of the backup's size.
        if (it->is_symlink(statusError) || !it->is_regular_file(statusError)) continue;
        const auto size = it->file_size(statusError);
        // A file whose size cannot be read adds nothing instead of ending the walk.
        if (!statusError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

fs::path iOSBackupSQLiteReader::resolveBackupFileURL(const fs::path& folder, std::string_view domain,
                                                      std::string_view relativePath) const {
    // Unlike openPhoneDatabase, returns a path without checking that the file exists; a link out
    // of the backup yields the folder itself.
    return locate(folder, lookUp(folder, domain, relativePath).fileID);
}

std::vector<MobileMessageThread> iOSBackupSQLiteReader::readIMessageAndSMSThreads(const fs::path& folder) const {
    return readMessagesThreads(folder, std::nullopt);
}

std::vector<MobileMessageThread> iOSBackupSQLiteReader::readWhatsAppThreads(const fs::path& folder) const {
    return readWhatsAppThreads(folder, std::nullopt);
}

std::vector<MobileMessageThread> iOSBackupSQLiteReader::readMessagesThreads(
    const fs::path& folder, std::optional<std::string_view> chatKey) const {
    // false selects sms.db date decoding in readMessageRows.
    return iOSBackupRows::messagesThreads(
        readMessageRows(folder, "HomeDomain", "Library/SMS/sms.db", "sms.db", messagesQuery, false, chatKey));
}

std::vector<MobileMessageThread> iOSBackupSQLiteReader::readWhatsAppThreads(
    const fs::path& folder, std::optional<std::string_view> chatKey) const {
    return iOSBackupRows::whatsAppThreads(readMessageRows(folder, "AppDomainGroup-group.net.whatsapp.WhatsApp.shared",
                                                          "ChatStorage.sqlite", "ChatStorage.sqlite", whatsAppSQL,
                                                          true, chatKey));
}

// An id with neither prefix reads nothing and yields no thread.
std::optional<MobileMessageThread> iOSBackupSQLiteReader::readThread(const fs::path& folder,
                                                                     std::string_view threadID) const {
    std::vector<MobileMessageThread> threads;
    // The key is the id without its prefix; the statement reads that chat's rows only.
    if (threadID.starts_with(whatsAppPrefix))
        threads = readWhatsAppThreads(folder, threadID.substr(whatsAppPrefix.size()));
    else if (threadID.starts_with(messagesPrefix))
        threads = readMessagesThreads(folder, threadID.substr(messagesPrefix.size()));
    if (threads.empty()) return std::nullopt;
    // The statement read only that chat's rows, so the first of the grouped threads is the one
    // asked for.
    return std::move(threads.front());
}

std::vector<MobileFileEntry> iOSBackupSQLiteReader::listCameraRollFiles(const fs::path& folder,
                                                                          std::int64_t limit) const {
    // The camera roll's files of an encrypted backup are ciphertext: listed only from unencrypted ones.
    if (isEncrypted(folder)) throw MobileCoreError::backupEncrypted();
    const auto manifest = openManifest(folder);
    auto statement = manifest.prepare(cameraRollSQL);
    if (!statement) return {};
    // Clamped so the value fits SQLite's 32-bit binding: −5 becomes 0, which lists nothing, and
    // 2^40 becomes 2147483647.
    statement->bindInt(1, static_cast<std::int32_t>(
                              std::clamp<std::int64_t>(limit, 0, std::numeric_limits<std::int32_t>::max())));
    std::vector<MobileFileEntry> entries;
    while (statement->step() == iOSBackupDatabase::Statement::Step::row) {
        const std::string fileID = statement->textAt(0);
        if (!iOSBackupRows::isFileID(fileID)) continue;
        const std::string relativePath = statement->textAt(1);
        // Only the hashed layout is tried here, not the flat fallback that locate uses; a file
        // outside the backup is skipped.
        const auto inside = iOSBackupPath::inside(folder, fs::path(fileID.substr(0, 2)) / fileID);
        if (!inside) continue;
        const fs::path& location = *inside;
        std::error_code ec;
        const auto size = fs::file_size(location, ec);
        const auto slash = relativePath.rfind('/');
        // The display name is the part after the last slash, so "Media/DCIM/100APPLE/IMG_0001.JPG"
        // gives "IMG_0001.JPG"; a file whose size cannot be read is listed with size 0.
        entries.emplace_back(slash == std::string::npos ? relativePath : relativePath.substr(slash + 1),
                             location.string(), false, ec ? 0 : static_cast<std::int64_t>(size), relativePath);
    }
    return entries;
}

}  // namespace corvane
