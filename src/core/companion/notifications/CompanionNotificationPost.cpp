/*
 * Turns a phone's JSON notification into its fields. The body falls back to "message", the title
 * to "app" and then a fixed text, the app name to a trimmed "app" or "Phone", and the sender to
 * the given fallback.
 */
#include "core/companion/notifications/CompanionNotificationPost.hpp"

#include "core/companion/CompanionPostMembers.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {

std::variant<CompanionNotificationPost, CompanionNotificationPost::Error>
CompanionNotificationPost::parse(std::string_view body, std::string_view fallbackSender) {
    const auto json = postmembers::parseObject(body);
    if (!json) return Error::notAnObject;
    // Returns the first of the two members that postmembers::text finds, else the default text.
    const auto firstText = [&](const char* first, const char* second, std::string_view otherwise) {
        if (const auto* value = postmembers::text(*json, first)) return *value;
        if (const auto* value = postmembers::text(*json, second)) return *value;
        return std::string(otherwise);
    };
    CompanionNotificationPost post;
    post.body = firstText("body", "message", "");
    post.title = firstText("title", "app", "Phone Notification");
    // A body of only whitespace is refused, though a body that passes is kept untrimmed.
    if (text::trim(post.body).empty()) return Error::missingBody;
    const auto* app = postmembers::text(*json, "app");
    post.appName = app ? text::trim(*app) : std::string();
    if (post.appName.empty()) post.appName = "Phone";
    post.sender = postmembers::sender(*json, fallbackSender);
    return post;
}

}  // namespace corvane
