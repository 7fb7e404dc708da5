/*
 * Builds clipboard history entries and moves them to and from JSON. shortenedTo trims the text to
 * a byte limit and records the original size in fullTextBytes, which toJSON writes only when it is
 * set.
 */
#include "core/models/ClipboardSyncEntry.hpp"

#include "kit/foundation/JSONObjectReader.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane {

ClipboardSyncEntry::ClipboardSyncEntry(Uuid id_, std::string text_, std::string senderName_,
                                       ClipboardDirection direction_, std::string sha256Hex_, TimePoint timestamp_)
    : id(id_),
      text(std::move(text_)),
      senderName(std::move(senderName_)),
      direction(direction_),
      sha256Hex(std::move(sha256Hex_)),
      timestamp(timestamp_) {}

ClipboardSyncEntry ClipboardSyncEntry::shortenedTo(std::size_t maxBytes) const {
    if (text.size() <= maxBytes) return *this;
    ClipboardSyncEntry shortened = *this;
    // The cut is measured in bytes; utf8::completePrefixLength decides how much of the first
    // maxBytes is kept.
    shortened.text.resize(utf8::completePrefixLength(std::string_view(text).substr(0, maxBytes)));
    // An entry shortened again keeps its first recorded size. For example, a 10,000-byte text cut
    // to 4,096 and then to 1,024 still reports 10,000.
    shortened.fullTextBytes = fullTextBytes.value_or(static_cast<std::int64_t>(text.size()));
    return shortened;
}

nlohmann::json ClipboardSyncEntry::toJSON() const {
    nlohmann::json json{{"id", id.string()},
                        {"text", text},
                        {"senderName", senderName},
                        {"direction", rawValue(direction)},
                        {"sha256Hex", sha256Hex},
                        {"timestamp", isodate::format(timestamp)}};
    if (fullTextBytes) json["fullTextBytes"] = *fullTextBytes;
    return json;
}

std::optional<ClipboardSyncEntry> ClipboardSyncEntry::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // When enumeration gives no value, direction becomes macToPhone instead of leaving the entry
    // unbuilt.
    ClipboardSyncEntry entry(r.uuid("id"), r.text("text"), r.text("senderName"),
                             r.enumeration<ClipboardDirection>("direction", clipboardDirectionFromRawValue)
                                 .value_or(ClipboardDirection::macToPhone),
                             r.text("sha256Hex"), r.date("timestamp"));
    entry.fullTextBytes = r.optionalInteger<std::int64_t>("fullTextBytes");
    // The reader is checked only once, after every field including fullTextBytes, so the entry is
    // returned only when the reader still reports ok.
    if (!r.ok()) return std::nullopt;
    return entry;
}

}  // namespace corvane
