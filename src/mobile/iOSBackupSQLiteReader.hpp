#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mobile/MobileBackupSnapshot.hpp"
#include "mobile/MobileFileEntry.hpp"
#include "mobile/MobileMessageThread.hpp"
#include "mobile/iOSBackupDatabase.hpp"
#include "mobile/iOSBackupKeys.hpp"
#include "mobile/iOSBackupRows.hpp"

namespace corvane {

// Reads iPhone backups on disk, no device attached: finds backup folders,
// resolves phone files through Manifest.db, and reads the Messages and
// WhatsApp conversations and the newest camera-roll files. Databases are
// opened read-only and immutable, so nothing is ever written into a backup;
// links that lead out of a backup are not followed (iOSBackupPath).
// An encrypted backup is read with its unlocked keys: Manifest.db and each
// database are decrypted into memory. Holds only those keys; every call is
// synchronous and may run on any thread. Failures throw MobileCoreError.
class iOSBackupSQLiteReader {
public:
    // The Messages rows the reader turns into threads (the benchmark runs it bare for comparison);
    // ?1 is the one chat key to read, or NULL (also when left unbound) for all.
    static constexpr std::string_view messagesQuery =
        "SELECT m.ROWID, COALESCE(h.id, 'Unknown'), m.is_from_me, COALESCE(m.text, ''), m.date,\n"
        "       COALESCE(c.chat_identifier, COALESCE(h.id, 'Chat'))\n"
        "FROM message m\n"
        "LEFT JOIN handle h ON m.handle_id = h.ROWID\n"
        "LEFT JOIN chat_message_join cmj ON cmj.message_id = m.ROWID\n"
        "LEFT JOIN chat c ON c.ROWID = cmj.chat_id\n"
        "WHERE m.text IS NOT NULL AND length(m.text) > 0\n"
        "  AND (?1 IS NULL OR COALESCE(c.chat_identifier, COALESCE(h.id, 'Chat')) = ?1)\n"
        "ORDER BY m.date ASC;";

    // Reads unencrypted backups; an encrypted one fails with backupEncrypted.
    iOSBackupSQLiteReader() = default;
    // Reads the encrypted backup these keys unlock (and unencrypted ones as usual).
    explicit iOSBackupSQLiteReader(std::shared_ptr<const iOSBackupKeys> keys) : keys_(std::move(keys)) {}

    // Whether the backup's Manifest.plist says it is encrypted.
    static bool isEncrypted(const std::filesystem::path& folder);

    // $XDG_DATA_HOME/Halvenor/Corvane/MobileSync/Backup, where Corvane keeps its iPhone backups.
    static std::filesystem::path defaultAppleBackupRoot();
    // The same folder as help texts name it: the same words for everyone (manual pages are made at build time).
    static constexpr std::string_view defaultAppleBackupRootText =
        "~/.local/share/Halvenor/Corvane/MobileSync/Backup (in $XDG_DATA_HOME when set)";

    // A root that is itself a backup counts once; otherwise its direct,
    // non-hidden children are inspected. Newest first; never fails.
    std::vector<MobileBackupSnapshot> discoverBackups(const std::vector<std::filesystem::path>& roots) const;
    // Nothing when the folder has no readable "Info.plist" dictionary; never fails.
    std::optional<MobileBackupSnapshot> inspectBackupDirectory(const std::filesystem::path& folder) const;

    // The hashed file inside the backup that stands for a phone file.
    std::filesystem::path resolveBackupFileURL(const std::filesystem::path& folder, std::string_view domain,
                                               std::string_view relativePath) const;
    std::vector<MobileMessageThread> readIMessageAndSMSThreads(const std::filesystem::path& folder) const;
    std::vector<MobileMessageThread> readWhatsAppThreads(const std::filesystem::path& folder) const;
    // The one conversation with this id ("ios-sms-…" or "ios-wa-…" as the two reads above name
    // them), reading only its own messages; nothing when the backup holds no such conversation.
    std::optional<MobileMessageThread> readThread(const std::filesystem::path& folder, std::string_view threadID) const;
    // At most `limit` files, newest paths first; `limit` is clamped into 0 ... 2^31 - 1.
    std::vector<MobileFileEntry> listCameraRollFiles(const std::filesystem::path& folder, std::int64_t limit) const;

    // Bytes of the files under `folder`, counting at most 4001 entries; 0 when unreadable.
    static std::int64_t estimateFolderSize(const std::filesystem::path& folder);

private:
    struct FileRecord {
        std::string fileID;
        std::string encryptionKey;  // the record's wrapped key; empty in unencrypted backups
    };
    bool readsEncrypted(const std::filesystem::path& folder) const;
    iOSBackupDatabase openManifest(const std::filesystem::path& folder) const;
    FileRecord lookUp(const std::filesystem::path& folder, std::string_view domain,
                      std::string_view relativePath) const;
    std::filesystem::path locate(const std::filesystem::path& folder, const std::string& fileID) const;
    iOSBackupDatabase openPhoneDatabase(const std::filesystem::path& folder, std::string_view domain,
                                        std::string_view relativePath, std::string_view name) const;
    // All threads, or those of one chat key only.
    std::vector<MobileMessageThread> readMessagesThreads(const std::filesystem::path& folder,
                                                         std::optional<std::string_view> chatKey) const;
    std::vector<MobileMessageThread> readWhatsAppThreads(const std::filesystem::path& folder,
                                                         std::optional<std::string_view> chatKey) const;
    std::vector<iOSBackupRows::MessageRow> readMessageRows(const std::filesystem::path& folder,
                                                           std::string_view domain, std::string_view relativePath,
                                                           std::string_view name, std::string_view sql,
                                                           bool realDates,
                                                           std::optional<std::string_view> chatKey = std::nullopt) const;

    std::shared_ptr<const iOSBackupKeys> keys_;
};

}  // namespace corvane
