#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/IsoDate.hpp"
#include "mobile/MobilePlatform.hpp"

namespace corvane {

// One backup folder; its identity is the folder's path.
struct MobileBackupSnapshot {
    std::string id;  // the backup folder's path
    MobilePlatform platform = MobilePlatform::android;
    std::string deviceName;
    std::string deviceIdentifier;  // adb serial or the backup's unique identifier
    std::string osVersion;
    std::string backupDirectoryPath;
    TimePoint createdAt;
    std::int64_t sizeBytes = 0;
    bool isEncrypted = false;
    std::string sourceLabel;  // "Tirsel Android Snapshot" or "iOS Backup"
    // What a snapshot could not copy (a folder on the phone, the SMS messages) and why; empty when whole.
    struct MissingPart {
        std::string part;
        std::string reason;
        friend bool operator==(const MissingPart&, const MissingPart&) = default;
    };
    std::vector<MissingPart> missingParts;

    MobileBackupSnapshot(std::string id, MobilePlatform platform, std::string deviceName, std::string deviceIdentifier,
                         std::string osVersion, std::string backupDirectoryPath, TimePoint createdAt,
                         std::int64_t sizeBytes, bool isEncrypted, std::string sourceLabel);

    // An object keyed by the field names; `createdAt` as an ISO 8601 text in whole seconds;
    // "missingParts" ([{"part", "reason"}]) only when something is missing.
    nlohmann::json toJSON() const;
    static std::optional<MobileBackupSnapshot> fromJSON(const nlohmann::json& value);

    friend bool operator==(const MobileBackupSnapshot&, const MobileBackupSnapshot&) = default;
};

}  // namespace corvane
