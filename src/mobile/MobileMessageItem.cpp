/*
 * Serialises a text message to a JSON object keyed by its field names, with the source as its raw
 * value, and reads it back, giving nothing when any field fails.
 */
#include "mobile/MobileMessageItem.hpp"

#include <nlohmann/json.hpp>

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

MobileMessageItem::MobileMessageItem(std::string id_, MobileMessageSource source_, std::string threadKey_,
                                     std::string senderLabel_, bool isFromMe_, std::string body_,
                                     TimePoint timestamp_, bool hasAttachment_)
    : id(std::move(id_)),
      source(source_),
      threadKey(std::move(threadKey_)),
      senderLabel(std::move(senderLabel_)),
      isFromMe(isFromMe_),
      body(std::move(body_)),
      timestamp(timestamp_),
      hasAttachment(hasAttachment_) {}

nlohmann::json MobileMessageItem::toJSON() const {
    return {{"id", id},
            {"source", rawValue(source)},
            {"threadKey", threadKey},
            {"senderLabel", senderLabel},
            {"isFromMe", isFromMe},
            {"body", body},
            {"timestamp", isodate::format(timestamp)},
            {"hasAttachment", hasAttachment}};
}

std::optional<MobileMessageItem> MobileMessageItem::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // An absent or unknown source yields nothing and androidSMS fills the constructor argument;
    // the reader's ok() below alone decides whether the item is kept.
    const auto source = r.enumeration<MobileMessageSource>("source", mobileMessageSourceFromRawValue);
    MobileMessageItem item(r.text("id"), source.value_or(MobileMessageSource::androidSMS), r.text("threadKey"),
                           r.text("senderLabel"), r.flag("isFromMe"), r.text("body"), r.date("timestamp"),
                           r.flag("hasAttachment"));
    // Both flags and all texts are read before this one check, so a single bad field discards the
    // whole item.
    if (!r.ok()) return std::nullopt;
    return item;
}

}  // namespace corvane
