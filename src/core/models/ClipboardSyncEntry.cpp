#include "core/models/ClipboardSyncEntry.hpp"

#include "core/models/JSONObjectReader.hpp"

namespace corvane {

ClipboardSyncEntry::ClipboardSyncEntry(Uuid id_, std::string text_, std::string senderName_,
                                       ClipboardDirection direction_, std::string sha256Hex_, TimePoint timestamp_)
    : id(id_),
      text(std::move(text_)),
      senderName(std::move(senderName_)),
      direction(direction_),
      sha256Hex(std::move(sha256Hex_)),
      timestamp(timestamp_) {}

nlohmann::json ClipboardSyncEntry::toJSON() const {
    return {{"id", id.string()},
            {"text", text},
            {"senderName", senderName},
            {"direction", rawValue(direction)},
            {"sha256Hex", sha256Hex},
            {"timestamp", isodate::format(timestamp)}};
}

std::optional<ClipboardSyncEntry> ClipboardSyncEntry::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    ClipboardSyncEntry entry(r.uuid("id"), r.text("text"), r.text("senderName"),
                             r.enumeration<ClipboardDirection>("direction", clipboardDirectionFromRawValue)
                                 .value_or(ClipboardDirection::macToPhone),
                             r.text("sha256Hex"), r.date("timestamp"));
    if (!r.ok()) return std::nullopt;
    return entry;
}

}  // namespace corvane
