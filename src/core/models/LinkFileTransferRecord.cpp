/*
 * Moves a LinkFileTransferRecord between its fields and a JSON object. The constructor moves each
 * string in; toJSON writes the id as UUID text, the direction as its raw value and the timestamp
 * as ISO text; fromJSON reverses this through a JSONObjectReader and keeps the record only when
 * the reader saw no failure.
 */
#include "core/models/LinkFileTransferRecord.hpp"

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

LinkFileTransferRecord::LinkFileTransferRecord(Uuid id_, std::string fileName_, std::string localPath_,
                                               std::int64_t sizeBytes_, std::string senderOrTarget_,
                                               TransferDirection direction_, std::optional<std::string> sha256Hex_,
                                               bool verifiedMatch_, TimePoint timestamp_)
    : id(id_),
      fileName(std::move(fileName_)),
      localPath(std::move(localPath_)),
      sizeBytes(sizeBytes_),
      senderOrTarget(std::move(senderOrTarget_)),
      direction(direction_),
      sha256Hex(std::move(sha256Hex_)),
      verifiedMatch(verifiedMatch_),
      timestamp(timestamp_) {}

nlohmann::json LinkFileTransferRecord::toJSON() const {
    nlohmann::json json = {{"id", id.string()},
                           {"fileName", fileName},
                           {"localPath", localPath},
                           {"sizeBytes", sizeBytes},
                           {"senderOrTarget", senderOrTarget},
                           {"direction", rawValue(direction)},
                           {"verifiedMatch", verifiedMatch},
                           {"timestamp", isodate::format(timestamp)}};
    // An absent hash leaves the key out instead of writing null; fromJSON reads it back with
    // optionalText, so absence survives a round trip.
    if (sha256Hex) json["sha256Hex"] = *sha256Hex;
    return json;
}

std::optional<LinkFileTransferRecord> LinkFileTransferRecord::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // value_or gives the constructor a direction even when the raw value is one
    // transferDirectionFromRawValue does not know, so the record can always be built; the r.ok()
    // check below then decides whether it is kept.
    LinkFileTransferRecord record(
        r.uuid("id"), r.text("fileName"), r.text("localPath"), r.integer<std::int64_t>("sizeBytes"),
        r.text("senderOrTarget"),
        r.enumeration<TransferDirection>("direction", transferDirectionFromRawValue).value_or(TransferDirection::phoneToMac),
        r.optionalText("sha256Hex"), r.flag("verifiedMatch"), r.date("timestamp"));
    if (!r.ok()) return std::nullopt;
    return record;
}

}  // namespace corvane
