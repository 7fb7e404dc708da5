/*
 * Converts a shared-file entry to a JSON object of its six fields, with addedAt as ISO date text,
 * and back, returning the item only when every read succeeded.
 */
#include "core/models/LinkSharedFileItem.hpp"

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

LinkSharedFileItem::LinkSharedFileItem(std::string id_, std::string fileName_, std::string filePath_,
                                       std::int64_t sizeBytes_, std::string sha256Hex_, TimePoint addedAt_)
    : id(std::move(id_)),
      fileName(std::move(fileName_)),
      filePath(std::move(filePath_)),
      sizeBytes(sizeBytes_),
      sha256Hex(std::move(sha256Hex_)),
      addedAt(addedAt_) {}

nlohmann::json LinkSharedFileItem::toJSON() const {
    return {{"id", id},
            {"fileName", fileName},
            {"filePath", filePath},
            {"sizeBytes", sizeBytes},
            {"sha256Hex", sha256Hex},
            {"addedAt", isodate::format(addedAt)}};
}

std::optional<LinkSharedFileItem> LinkSharedFileItem::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // Unlike the transfer record, the hash is always written and read as plain text, even when it
    // is empty.
    LinkSharedFileItem item(r.text("id"), r.text("fileName"), r.text("filePath"), r.integer<std::int64_t>("sizeBytes"),
                            r.text("sha256Hex"), r.date("addedAt"));
    if (!r.ok()) return std::nullopt;
    return item;
}

}  // namespace corvane
