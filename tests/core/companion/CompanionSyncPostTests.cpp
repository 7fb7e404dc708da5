/*
 * Pins the exact bytes of the event-stream head, event frames and keepalive comments, and the
 * parsing rules for clipboard and notification POST bodies. Both parsers take the raw body and a
 * fallback sender. Clipboard parsing returns an empty optional on any refusal. Notification
 * parsing tells a body that is not a JSON object apart from one that lacks usable text.
 */
#include <gtest/gtest.h>

#include "core/companion/clipboard/CompanionClipboardPost.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/notifications/CompanionNotificationPost.hpp"

namespace corvane {
namespace {

TEST(CompanionEventStream, BytesOnTheWire) {
    EXPECT_EQ(CompanionEventStream::head(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-cache, no-store\r\n"
              "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nConnection: keep-alive\r\n\r\n"
              ": connected\n\n");
    // An event is an 'event:' line, one 'data:' line holding the payload as given, and a blank
    // line that ends the frame.
    EXPECT_EQ(CompanionEventStream::event("shares", R"({"count":2})"), "event: shares\ndata: {\"count\":2}\n\n");
    EXPECT_EQ(CompanionEventStream::keepalive(), ": ping\n\n");
}

TEST(CompanionClipboardPost, AcceptsAnObjectWithTextText) {
    struct Case {
        const char* body;
        std::optional<CompanionClipboardPost> expected;
    };
    // Text is kept byte for byte, surrounding spaces included. The sender is trimmed and falls
    // back when blank or not a string. Invalid UTF-8, truncated JSON and text after the object are
    // refused, as is a non-string text.
    const Case cases[] = {
        {R"({"text":"hello"})", CompanionClipboardPost{"hello", "Fallback"}},
        {R"({"text":""})", CompanionClipboardPost{"", "Fallback"}},
        {R"({"text":"a","sender":"  Ayşe's Pixel \n"})", CompanionClipboardPost{"a", "Ayşe's Pixel"}},
        {R"({"text":"a","sender":"   "})", CompanionClipboardPost{"a", "Fallback"}},
        {R"({"text":"a","sender":7})", CompanionClipboardPost{"a", "Fallback"}},
        {R"({"text":"  spaced  ","extra":[1,2]})", CompanionClipboardPost{"  spaced  ", "Fallback"}},
        {R"({"text":5})", std::nullopt},
        {R"({"text":null})", std::nullopt},
        {R"({"sender":"x"})", std::nullopt},
        {R"(["text"])", std::nullopt},
        {R"("text")", std::nullopt},
        {"", std::nullopt},
        {R"({"text":"cut at the ca)", std::nullopt},
        {"{\"text\":\"bad \xFF byte\"}", std::nullopt},
        {R"({"text":"a"} trailing)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompanionClipboardPost::parse(c.body, "Fallback"), c.expected) << c.body;
    }
}

TEST(CompanionNotificationPost, MemberRules) {
    using Error = CompanionNotificationPost::Error;
    using Result = std::variant<CompanionNotificationPost, Error>;
    struct Case {
        const char* body;
        Result expected;
    };
    // The app name is trimmed and becomes Phone when blank or not a string. A missing title copies
    // the untrimmed app text, or is Phone Notification when there is no app. Body is kept
    // untrimmed, and message is used only when body is not a string. A blank body counts as
    // missing even when message has text.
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
        EXPECT_EQ(CompanionNotificationPost::parse(c.body, "Fallback"), c.expected) << c.body;
    }
}

}  // namespace
}  // namespace corvane
