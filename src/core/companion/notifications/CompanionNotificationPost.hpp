#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace corvane {

// What a phone posts to "/api/v1/notifications": a mirrored notification.
struct CompanionNotificationPost {
    enum class Error { notAnObject, missingBody };

    std::string appName;  // trimmed "app", else "Phone"
    std::string title;    // "title", else "app", else "Phone Notification" (untrimmed)
    std::string body;     // "body", else "message" (untrimmed, not blank)
    std::string sender;   // the trimmed "sender", else the fallback

    static std::variant<CompanionNotificationPost, Error> parse(std::string_view body, std::string_view fallbackSender);

    friend bool operator==(const CompanionNotificationPost&, const CompanionNotificationPost&) = default;
};

}  // namespace corvane
