#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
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

    // A device seen on every poll would rewrite its record every few seconds:
    // its connection time is only worth storing once it has moved on by this much.
    static constexpr std::chrono::seconds connectionTimeResolution{60};
    // False when `stored` (nullptr: nothing stored) already says the same but
    // for a connection time less than connectionTimeResolution older.
    bool needsStoringOver(const PairedDeviceRecord* stored) const;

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
