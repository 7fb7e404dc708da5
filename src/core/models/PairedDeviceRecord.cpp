/*
 * Holds one paired device's stored record and converts it to and from JSON. It also decides
 * whether a fresh sighting is worth writing over the stored copy.
 */
#include "core/models/PairedDeviceRecord.hpp"

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

PairedDeviceRecord::PairedDeviceRecord(std::string id_, std::string displayName_, std::string platform_,
                                       std::string addressOrSerial_, TimePoint lastConnectedAt_)
    : id(std::move(id_)),
      displayName(std::move(displayName_)),
      platform(std::move(platform_)),
      addressOrSerial(std::move(addressOrSerial_)),
      lastConnectedAt(lastConnectedAt_) {}

// Every field except the time is compared by copying this record with the stored time put in. A
// time that is newer by 60 seconds or more, or older at all, also needs storing. With stored time
// t and equal fields, a sighting at t+45s gives false, and t+60s or t−1s gives true.
bool PairedDeviceRecord::needsStoringOver(const PairedDeviceRecord* stored) const {
    if (!stored) return true;
    PairedDeviceRecord timeless = *this;
    timeless.lastConnectedAt = stored->lastConnectedAt;
    return !(timeless == *stored) || lastConnectedAt - stored->lastConnectedAt >= connectionTimeResolution ||
           lastConnectedAt < stored->lastConnectedAt;
}

nlohmann::json PairedDeviceRecord::toJSON() const {
    return {{"id", id},
            {"displayName", displayName},
            {"platform", platform},
            {"addressOrSerial", addressOrSerial},
            {"lastConnectedAt", isodate::format(lastConnectedAt)}};
}

std::optional<PairedDeviceRecord> PairedDeviceRecord::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    PairedDeviceRecord record(r.text("id"), r.text("displayName"), r.text("platform"), r.text("addressOrSerial"),
                              r.date("lastConnectedAt"));
    if (!r.ok()) return std::nullopt;
    return record;
}

}  // namespace corvane
