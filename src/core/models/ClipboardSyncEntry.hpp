#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/models/ClipboardDirection.hpp"
#include "core/models/HashCombine.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {

// One clipboard text that crossed between the desktop and a phone. Its identity is `id`.
struct ClipboardSyncEntry {
    Uuid id;
    std::string text;
    std::string senderName;
    ClipboardDirection direction;
    std::string sha256Hex;  // of the text's UTF-8 bytes, lower-case
    TimePoint timestamp;
    // Set when `text` is a shortened copy kept in a history: the whole text's size in bytes.
    std::optional<std::int64_t> fullTextBytes;

    ClipboardSyncEntry(Uuid id, std::string text, std::string senderName, ClipboardDirection direction,
                       std::string sha256Hex, TimePoint timestamp);

    // This entry with its text cut to at most `maxBytes` (at a character
    // boundary) and its full size noted; itself when the text fits.
    ClipboardSyncEntry shortenedTo(std::size_t maxBytes) const;

    nlohmann::json toJSON() const;
    static std::optional<ClipboardSyncEntry> fromJSON(const nlohmann::json& value);

    friend bool operator==(const ClipboardSyncEntry&, const ClipboardSyncEntry&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::ClipboardSyncEntry> {
    std::size_t operator()(const corvane::ClipboardSyncEntry& e) const noexcept {
        return corvane::hashValues(e.id, e.text, e.senderName, e.direction, e.sha256Hex, e.timestamp, e.fullTextBytes);
    }
};
