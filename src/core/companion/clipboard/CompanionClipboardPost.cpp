/*
 * Turns a clipboard POST body into text and sender. A body that is not a JSON object, or has no
 * text member "text", yields nothing. The sender comes from postmembers::sender, with the
 * request's name as the fallback.
 */
#include "core/companion/clipboard/CompanionClipboardPost.hpp"

#include "core/companion/CompanionPostMembers.hpp"

namespace corvane {

std::optional<CompanionClipboardPost> CompanionClipboardPost::parse(std::string_view body,
                                                                    std::string_view fallbackSender) {
    const auto json = postmembers::parseObject(body);
    if (!json) return std::nullopt;
    const auto* text = postmembers::text(*json, "text");
    if (!text) return std::nullopt;
    return CompanionClipboardPost{*text, postmembers::sender(*json, fallbackSender)};
}

}  // namespace corvane
