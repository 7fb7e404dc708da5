#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/companion/MacRemoteAction.hpp"

namespace corvane {

// What a phone posts to "/api/v1/remote": {"action": raw value, "sender": ...}.
struct CompanionRemotePost {
    MacRemoteAction action;
    std::string sender;  // "sender" exactly as given when it is text, else the fallback

    // Nothing unless the body is a JSON object whose "action" is one of the
    // raw values (exact letter case).
    static std::optional<CompanionRemotePost> parse(std::string_view body, std::string_view fallbackSender);
};

}  // namespace corvane
