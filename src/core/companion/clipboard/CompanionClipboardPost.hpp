#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// What a phone posts to "/api/v1/clipboard": {"text": ..., "sender": ...}.
struct CompanionClipboardPost {
    std::string text;    // may be empty
    std::string sender;  // the trimmed "sender", else the fallback

    // Nothing unless the body is a JSON object with a text member "text"
    // (a body cut at its cap, or an empty one, is no JSON).
    static std::optional<CompanionClipboardPost> parse(std::string_view body, std::string_view fallbackSender);

    friend bool operator==(const CompanionClipboardPost&, const CompanionClipboardPost&) = default;
};

}  // namespace corvane
