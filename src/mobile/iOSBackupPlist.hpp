#pragma once

// Pure readers of a backup folder's property lists (binary or XML). They take
// any bytes and never throw: what is not a dictionary is no plist, and keys
// of another type are absent. Every text they return is valid UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/IsoDate.hpp"

namespace corvane {

class iOSBackupPlist {
public:
    // The keys of "Info.plist" that describe a backup.
    struct Info {
        std::optional<std::string> deviceName;        // "Device Name"
        std::optional<std::string> displayName;       // "Display Name"
        std::optional<std::string> uniqueIdentifier;  // "Unique Identifier"
        std::optional<std::string> productVersion;    // "Product Version"
        std::optional<TimePoint> lastBackupDate;      // "Last Backup Date"
        friend bool operator==(const Info&, const Info&) = default;
    };

    // Property lists larger than this are not read (a real one is a few hundred kilobytes).
    static constexpr std::size_t maximumBytes = 32u << 20;

    // The bytes of the property list `name` in a backup folder; nothing when it cannot be read, is
    // larger than `maximumBytes` or is a link leading out of the backup (see iOSBackupPath).
    static std::optional<std::string> readFile(const std::filesystem::path& folder, const char* name);

    // Nothing when the bytes are not a property-list dictionary.
    static std::optional<Info> decodeInfo(std::string_view bytes);
    // What an encrypted backup's "Manifest.plist" holds to unlock it.
    struct ManifestKeys {
        std::string keybag;       // "BackupKeyBag"
        std::string manifestKey;  // "ManifestKey": protection class (4 bytes, little-endian), then the wrapped key
    };
    // Nothing when either data value is missing.
    static std::optional<ManifestKeys> decodeManifestKeys(std::string_view bytes);
    // The "EncryptionKey" data (protection class, then the wrapped key) of a
    // file's record in Manifest.db, a keyed archive; nothing when absent.
    static std::optional<std::string> decodeFileKey(std::string_view record);

    // The "IsEncrypted" boolean of "Manifest.plist"; false when it is not a
    // dictionary or lacks the key.
    static bool decodeIsEncrypted(std::string_view bytes);
};

}  // namespace corvane
