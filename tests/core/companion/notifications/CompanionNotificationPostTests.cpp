/*
 * Checks CompanionNotificationPost::parse, which turns a posted JSON body and a fallback sender
 * into either a post or an Error. Each case gives the raw body and the expected variant, which
 * EXPECT_EQ compares whole.
 */
#include <gtest/gtest.h>

#include "core/companion/notifications/CompanionNotificationPost.hpp"

namespace corvane {
namespace {

TEST(CompanionNotificationPost, MemberRules) {
    using Error = CompanionNotificationPost::Error;
    using Result = std::variant<CompanionNotificationPost, Error>;
    struct Case {
        const char* body;
        Result expected;
    };
    // Expected posts list app, title, body and sender. A missing or blank app becomes "Phone",
    // while the title falls back to the raw app text, so "  Mail " is trimmed as app but kept as
    // title. Non-string members count as absent. A whitespace-only body string is missingBody even
    // when "message" is present. Invalid UTF-8 and truncated JSON are notAnObject.
    const Case cases[] = {
        {R"({"title":"Bank","body":"Your code is 482913","app":"Bank App","sender":"Pixel"})",
         CompanionNotificationPost{"Bank App", "Bank", "Your code is 482913", "Pixel"}},
        {R"({"message":"Code 123456"})", CompanionNotificationPost{"Phone", "Phone Notification", "Code 123456", "Fallback"}},
        {R"({"app":"Mail","body":"New mail"})", CompanionNotificationPost{"Mail", "Mail", "New mail", "Fallback"}},
        {R"({"app":"   ","body":"x"})", CompanionNotificationPost{"Phone", "   ", "x", "Fallback"}},
        {R"({"app":"  Mail ","body":" x "})", CompanionNotificationPost{"Mail", "  Mail ", " x ", "Fallback"}},
        {R"({"body":5,"message":"from message"})",
         CompanionNotificationPost{"Phone", "Phone Notification", "from message", "Fallback"}},
        {R"({"title":3,"app":4,"body":"x","sender":"  "})",
         CompanionNotificationPost{"Phone", "Phone Notification", "x", "Fallback"}},
        {R"({"body":" \n\t ","message":"ignored while body is text"})", Error::missingBody},
        {R"({"title":"only a title"})", Error::missingBody},
        {R"({})", Error::missingBody},
        {R"([])", Error::notAnObject},
        {"", Error::notAnObject},
        {R"({"body":"cut)", Error::notAnObject},
        {"{\"body\":\"\xC3\"}", Error::notAnObject},
    };
    for (const auto& c : cases) {
        // Streaming the body onto the assertion labels a failing case with its input.
        EXPECT_EQ(CompanionNotificationPost::parse(c.body, "Fallback"), c.expected) << c.body;
    }
}

}  // namespace
}  // namespace corvane
