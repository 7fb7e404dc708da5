#include "mobile/iOSBackupSQLiteReader.hpp"

#include <algorithm>
#include <limits>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/iOSBackupDatabase.hpp"
#include "mobile/iOSBackupPlist.hpp"
#include "mobile/iOSBackupRows.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view manifestLookupSQL =
    "SELECT fileID FROM Files WHERE domain = ? AND relativePath = ? LIMIT 1;";


constexpr std::string_view whatsAppSQL =
    "SELECT m.Z_PK, COALESCE(s.ZPARTNERNAME, COALESCE(s.ZCONTACTJID, 'WhatsApp Chat')),\n"
    "       m.ZISFROMME, COALESCE(m.ZTEXT, ''), m.ZMESSAGEDATE,\n"
    "       COALESCE(s.ZCONTACTJID, CAST(m.ZCHATSESSION AS TEXT))\n"
    "FROM ZWAMESSAGE m\n"
    "LEFT JOIN ZWACHATSESSION s ON m.ZCHATSESSION = s.Z_PK\n"
    "WHERE m.ZTEXT IS NOT NULL AND length(m.ZTEXT) > 0\n"
    "ORDER BY m.ZMESSAGEDATE ASC;";

constexpr std::string_view cameraRollSQL =
    "SELECT fileID, relativePath FROM Files\n"
    "WHERE domain = 'CameraRollDomain' AND flags = 1 AND relativePath LIKE 'Media/DCIM/%'\n"
    "ORDER BY relativePath DESC\n"
    "LIMIT ?;";

std::string lastComponent(const fs::path& folder) {
    const fs::path name = folder.filename();
    return (name.empty() ? folder.parent_path().filename() : name).string();
}

std::optional<std::string> readPlistFile(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > iOSBackupPlist::maximumBytes) return std::nullopt;
    return files::readAll(file);
}

bool manifestSaysEncrypted(const fs::path& folder) {
    const auto bytes = readPlistFile(folder / "Manifest.plist");
    return bytes && iOSBackupPlist::decodeIsEncrypted(*bytes);
}

// The databases of an encrypted backup are ciphertext: never open them.
void refuseEncrypted(const fs::path& folder) {
    if (manifestSaysEncrypted(folder)) throw MobileCoreError::backupEncrypted();
}

iOSBackupDatabase openManifest(const fs::path& folder) {
    auto db = iOSBackupDatabase::open(folder / "Manifest.db");
    if (!db) throw MobileCoreError::databaseMissing("Manifest.db");
    return std::move(*db);
}

// Messages and WhatsApp share everything but the file, the statement and the date column.
struct MessageDatabase {
    std::string_view domain;
    std::string_view relativePath;
    std::string_view name;
    std::string_view sql;
    bool realDates;
};

std::vector<iOSBackupRows::MessageRow> readMessageRows(const iOSBackupSQLiteReader& reader, const fs::path& folder,
                                                       const MessageDatabase& source) {
    const fs::path file = reader.resolveBackupFileURL(folder, source.domain, source.relativePath);
    auto db = iOSBackupDatabase::open(file);
    if (!db) throw MobileCoreError::databaseMissing(std::string(source.name));
    auto statement = db->prepare(source.sql);
    if (!statement) throw MobileCoreError::databaseMissing(std::string(source.name) + " schema mismatch");

    std::vector<iOSBackupRows::MessageRow> rows;
    for (;;) {
        const auto step = statement->step();
        if (step == iOSBackupDatabase::Statement::Step::done) break;
        // A damaged page mid-way: no half conversation is handed out as if it were whole.
        if (step == iOSBackupDatabase::Statement::Step::failed) {
            throw MobileCoreError::databaseMissing(std::string(source.name));
        }
        iOSBackupRows::MessageRow row;
        row.rowID = statement->int64At(0);
        row.sender = statement->textAt(1);
        row.isFromMe = statement->int64At(2) != 0;
        row.text = statement->textAt(3);
        row.date = source.realDates ? iOSBackupRows::whatsAppDate(statement->doubleAt(4))
                                    : iOSBackupRows::messagesDate(statement->int64At(4));
        row.chatKey = statement->textAt(5);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

fs::path iOSBackupSQLiteReader::defaultAppleBackupRoot() {
    return xdg::dataHome() / "Halvenor" / "Corvane" / "MobileSync" / "Backup";
}

std::vector<MobileBackupSnapshot> iOSBackupSQLiteReader::discoverBackups(const std::vector<fs::path>& roots) const {
    std::vector<MobileBackupSnapshot> snapshots;
    for (const auto& root : roots) {
        if (auto snapshot = inspectBackupDirectory(root)) {
            snapshots.push_back(std::move(*snapshot));
            continue;
        }
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        if (ec) continue;
        std::vector<fs::path> children;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            if (!name.empty() && name.front() != '.') children.push_back(it->path());
        }
        // Listing order is the file system's; sorting keeps equal dates in a stable order.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            if (auto snapshot = inspectBackupDirectory(child)) snapshots.push_back(std::move(*snapshot));
        }
    }
    std::stable_sort(snapshots.begin(), snapshots.end(), [](const MobileBackupSnapshot& a, const MobileBackupSnapshot& b) {
        return a.createdAt > b.createdAt;
    });
    return snapshots;
}

std::optional<MobileBackupSnapshot> iOSBackupSQLiteReader::inspectBackupDirectory(const fs::path& folder) const {
    const auto bytes = readPlistFile(folder / "Info.plist");
    if (!bytes) return std::nullopt;
    const auto info = iOSBackupPlist::decodeInfo(*bytes);
    if (!info) return std::nullopt;
    const std::string folderName = lastComponent(folder);
    std::string deviceName = info->deviceName.value_or(info->displayName.value_or(folderName));
    std::string identifier = info->uniqueIdentifier.value_or(folderName);
    std::string osVersion = info->productVersion ? "iOS " + *info->productVersion : std::string("iOS");
    const TimePoint createdAt = info->lastBackupDate.value_or(std::chrono::system_clock::now());
    return MobileBackupSnapshot(folder.string(), MobilePlatform::ios, std::move(deviceName), std::move(identifier),
                                std::move(osVersion), folder.string(), createdAt, estimateFolderSize(folder),
                                manifestSaysEncrypted(folder), "iOS Backup");
}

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
        if (!it->is_regular_file(statusError)) continue;
        const auto size = it->file_size(statusError);
        if (!statusError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

fs::path iOSBackupSQLiteReader::resolveBackupFileURL(const fs::path& folder, std::string_view domain,
                                                      std::string_view relativePath) const {
    refuseEncrypted(folder);
    const auto manifest = openManifest(folder);
    auto statement = manifest.prepare(manifestLookupSQL);
    if (!statement) throw MobileCoreError::databaseMissing("Manifest.db query failed");
    statement->bindText(1, domain);
    statement->bindText(2, relativePath);
    if (statement->step() != iOSBackupDatabase::Statement::Step::row || statement->isNullAt(0)) {
        throw MobileCoreError::databaseMissing(std::string(relativePath));
    }
    const std::string fileID = statement->textAt(0);
    if (!iOSBackupRows::isFileID(fileID)) throw MobileCoreError::databaseMissing(std::string(relativePath));
    const fs::path hashed = folder / fileID.substr(0, 2) / fileID;
    std::error_code ec;
    return fs::exists(hashed, ec) ? hashed : folder / fileID;
}

std::vector<MobileMessageThread> iOSBackupSQLiteReader::readIMessageAndSMSThreads(const fs::path& folder) const {
    return iOSBackupRows::messagesThreads(readMessageRows(
        *this, folder, {"HomeDomain", "Library/SMS/sms.db", "sms.db", messagesQuery, false}));
}

std::vector<MobileMessageThread> iOSBackupSQLiteReader::readWhatsAppThreads(const fs::path& folder) const {
    return iOSBackupRows::whatsAppThreads(
        readMessageRows(*this, folder,
                        {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite",
                         "ChatStorage.sqlite", whatsAppSQL, true}));
}

std::vector<MobileFileEntry> iOSBackupSQLiteReader::listCameraRollFiles(const fs::path& folder,
                                                                          std::int64_t limit) const {
    refuseEncrypted(folder);
    const auto manifest = openManifest(folder);
    auto statement = manifest.prepare(cameraRollSQL);
    if (!statement) return {};
    statement->bindInt(1, static_cast<std::int32_t>(
                              std::clamp<std::int64_t>(limit, 0, std::numeric_limits<std::int32_t>::max())));
    std::vector<MobileFileEntry> entries;
    while (statement->step() == iOSBackupDatabase::Statement::Step::row) {
        const std::string fileID = statement->textAt(0);
        if (!iOSBackupRows::isFileID(fileID)) continue;
        const std::string relativePath = statement->textAt(1);
        const fs::path location = folder / fileID.substr(0, 2) / fileID;
        std::error_code ec;
        const auto size = fs::file_size(location, ec);
        const auto slash = relativePath.rfind('/');
        entries.emplace_back(slash == std::string::npos ? relativePath : relativePath.substr(slash + 1),
                             location.string(), false, ec ? 0 : static_cast<std::int64_t>(size), relativePath);
    }
    return entries;
}

}  // namespace corvane
