#pragma once

#include <optional>
#include <string_view>

namespace corvane {

// Which way a clipboard text went; its JSON form is the raw value.
enum class ClipboardDirection { macToPhone, phoneToMac };

std::string_view rawValue(ClipboardDirection direction);
// Exact match of the raw value, or nothing.
std::optional<ClipboardDirection> clipboardDirectionFromRawValue(std::string_view raw);

}  // namespace corvane
