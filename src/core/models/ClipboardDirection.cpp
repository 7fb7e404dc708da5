/*
 * Converts each clipboard direction to its raw string and back, finding the reverse by comparing
 * against both forms.
 */
#include "core/models/ClipboardDirection.hpp"

namespace corvane {

std::string_view rawValue(ClipboardDirection direction) {
    return direction == ClipboardDirection::macToPhone ? "macToPhone" : "phoneToMac";
}

std::optional<ClipboardDirection> clipboardDirectionFromRawValue(std::string_view raw) {
    for (const auto d : {ClipboardDirection::macToPhone, ClipboardDirection::phoneToMac})
        if (rawValue(d) == raw) return d;
    return std::nullopt;
}

}  // namespace corvane
