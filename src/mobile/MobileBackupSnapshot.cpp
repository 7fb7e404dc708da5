/*
 * Converts a backup snapshot to and from a JSON object field by field, with the platform as its
 * raw value and the missing parts as an optional array; fromJSON rejects the whole snapshot when
 * any field or any missing-part entry cannot be read.
 */
#include "mobile/MobileBackupSnapshot.hpp"

#include <nlohmann/json.hpp>

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

MobileBackupSnapshot::MobileBackupSnapshot(std::string id_, MobilePlatform platform_, std::string deviceName_,
                                           std::string deviceIdentifier_, std::string osVersion_,
                                           std::string backupDirectoryPath_, TimePoint createdAt_,
                                           std::int64_t sizeBytes_, bool isEncrypted_, std::string sourceLabel_)
    : id(std::move(id_)),
      platform(platform_),
      deviceName(std::move(deviceName_)),
      deviceIdentifier(std::move(deviceIdentifier_)),
      osVersion(std::move(osVersion_)),
      backupDirectoryPath(std::move(backupDirectoryPath_)),
      createdAt(createdAt_),
      sizeBytes(sizeBytes_),
      isEncrypted(isEncrypted_),
      sourceLabel(std::move(sourceLabel_)) {}

nlohmann::json MobileBackupSnapshot::toJSON() const {
    nlohmann::json object = {{"id", id},
                              {"platform", rawValue(platform)},
                              {"deviceName", deviceName},
                              {"deviceIdentifier", deviceIdentifier},
                              {"osVersion", osVersion},
                              {"backupDirectoryPath", backupDirectoryPath},
                              {"createdAt", isodate::format(createdAt)},
                              {"sizeBytes", sizeBytes},
                              {"isEncrypted", isEncrypted},
                              {"sourceLabel", sourceLabel}};
    // Leaving the key out when the list is empty keeps whole snapshots free of it, and fromJSON
    // reads an absent key as an empty list.
    if (!missingParts.empty()) {
        auto& list = object["missingParts"] = nlohmann::json::array();
        for (const auto& missing : missingParts) list.push_back({{"part", missing.part}, {"reason", missing.reason}});
    }
    return object;
}

std::optional<MobileBackupSnapshot> MobileBackupSnapshot::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // An absent or unknown platform yields nothing here and android fills the constructor
    // argument; whether that also fails the read is left to the reader's ok().
    const auto platform = r.enumeration<MobilePlatform>("platform", mobilePlatformFromRawValue);
    MobileBackupSnapshot snapshot(r.text("id"), platform.value_or(MobilePlatform::android), r.text("deviceName"),
                                  r.text("deviceIdentifier"), r.text("osVersion"), r.text("backupDirectoryPath"),
                                  r.date("createdAt"), r.integer<std::int64_t>("sizeBytes"), r.flag("isEncrypted"),
                                  r.text("sourceLabel"));
    // Every field is read before this single check, so one bad field anywhere discards the
    // snapshot.
    if (!r.ok()) return std::nullopt;
    // A missingParts value that is not an array is ignored, but inside an array any entry that is
    // not an object with readable part and reason texts rejects the snapshot.
    if (const auto list = value.find("missingParts"); list != value.end() && list->is_array()) {
        for (const auto& missing : *list) {
            if (!missing.is_object()) return std::nullopt;
            JSONObjectReader m(missing);
            snapshot.missingParts.push_back({m.text("part"), m.text("reason")});
            if (!m.ok()) return std::nullopt;
        }
    }
    return snapshot;
}

}  // namespace corvane
