/*
 * Writes a call record as a JSON object keyed by its field names and reads it back, returning
 * nothing when any field fails to read.
 */
#include "mobile/MobileCallRecord.hpp"

#include <nlohmann/json.hpp>

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

MobileCallRecord::MobileCallRecord(std::string id_, std::string contactOrNumber_, std::string direction_,
                                   std::int64_t durationSeconds_, TimePoint timestamp_)
    : id(std::move(id_)),
      contactOrNumber(std::move(contactOrNumber_)),
      direction(std::move(direction_)),
      durationSeconds(durationSeconds_),
      timestamp(timestamp_) {}

nlohmann::json MobileCallRecord::toJSON() const {
    return {{"id", id},
            {"contactOrNumber", contactOrNumber},
            {"direction", direction},
            {"durationSeconds", durationSeconds},
            {"timestamp", isodate::format(timestamp)}};
}

std::optional<MobileCallRecord> MobileCallRecord::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    MobileCallRecord record(r.text("id"), r.text("contactOrNumber"), r.text("direction"),
                            r.integer<std::int64_t>("durationSeconds"), r.date("timestamp"));
    // The reads run as constructor arguments in an unspecified order, so the result is judged only
    // afterwards through the reader's ok(), never field by field.
    if (!r.ok()) return std::nullopt;
    return record;
}

}  // namespace corvane
