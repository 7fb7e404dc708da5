#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "kit/foundation/IsoDate.hpp"

namespace corvane {

// One call-log entry; its identity is `id` ("android-call-" + row id).
struct MobileCallRecord {
    std::string id;
    std::string contactOrNumber;
    std::string direction;  // "Incoming", "Outgoing" or "Missed"
    std::int64_t durationSeconds = 0;
    TimePoint timestamp;

    MobileCallRecord(std::string id, std::string contactOrNumber, std::string direction, std::int64_t durationSeconds,
                     TimePoint timestamp);

    // An object keyed by the field names; the timestamp as an ISO 8601 text in whole seconds.
    nlohmann::json toJSON() const;
    static std::optional<MobileCallRecord> fromJSON(const nlohmann::json& value);

    friend bool operator==(const MobileCallRecord&, const MobileCallRecord&) = default;
};

}  // namespace corvane
