/*
 * Turns a request body into a clipboard post: the body must be a JSON object with a "text" member
 * that postmembers::text accepts, and the sender comes from postmembers::sender given the body and
 * the fallback.
 */
#include "core/companion/CompanionClipboardPost.hpp"

#include "core/companion/CompanionPostMembers.hpp"
#include "core/models/LinkModelsJson.hpp"

namespace corvane {

std::optional<CompanionClipboardPost> CompanionClipboardPost::parse(std::string_view body,
                                                                    std::string_view fallbackSender) {
    const auto json = linkjson::parse(body);
    // Unparseable bodies and JSON that is not an object, such as an array or a bare string, yield
    // nullopt.
    if (!json || !json->is_object()) return std::nullopt;
    const auto* text = postmembers::text(*json, "text");
    // A missing or unusable "text" rejects the whole post.
    if (!text) return std::nullopt;
    return CompanionClipboardPost{*text, postmembers::sender(*json, fallbackSender)};
}

}  // namespace corvane
