/*
 * Turns a remote post into an action and a sender. It yields nothing for a body that is not an
 * object and for an "action" that is missing, not text or not a known raw value; a non-text
 * "sender" counts as absent.
 */
#include "core/companion/remote/CompanionRemotePost.hpp"

#include "core/companion/CompanionPostMembers.hpp"

namespace corvane {

std::optional<CompanionRemotePost> CompanionRemotePost::parse(std::string_view body, std::string_view fallbackSender) {
    const auto json = postmembers::parseObject(body);
    if (!json) return std::nullopt;
    const auto* raw = postmembers::text(*json, "action");
    const auto action = raw ? MacRemoteAction::fromRawValue(*raw) : std::nullopt;
    if (!action) return std::nullopt;
    const auto* sender = postmembers::text(*json, "sender");
    return CompanionRemotePost{*action, sender ? *sender : std::string(fallbackSender)};
}

}  // namespace corvane
