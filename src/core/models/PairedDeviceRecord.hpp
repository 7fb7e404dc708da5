#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "core/models/HashCombine.hpp"
#include "kit/foundation/IsoDate.hpp"

namespace corvane {

// A device connected at least once: a phone seen by the companion server ("lan:" + peer id)
// or an Android device ("adb:" + serial). Its identity is `id`.
struct PairedDeviceRecord {
    std::string id;
    std::string displayName;
    std::string platform;
    std::string addressOrSerial;
    TimePoint lastConnectedAt;

    PairedDeviceRecord(std::string id, std::string displayName, std::string platform, std::string addressOrSerial,
                       TimePoint lastConnectedAt);

    nlohmann::json toJSON() const;
    static std::optional<PairedDeviceRecord> fromJSON(const nlohmann::json& value);

    friend bool operator==(const PairedDeviceRecord&, const PairedDeviceRecord&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::PairedDeviceRecord> {
    std::size_t operator()(const corvane::PairedDeviceRecord& r) const noexcept {
        return corvane::hashValues(r.id, r.displayName, r.platform, r.addressOrSerial, r.lastConnectedAt);
    }
};
