/*
 * CompanionClipboardPost::parse accepts only a single JSON object whose "text" is a string, which
 * it keeps unchanged. It takes "sender" only when that is a string that is not blank after
 * trimming, and otherwise uses the fallback.
 */
#include <gtest/gtest.h>

#include "core/companion/clipboard/CompanionClipboardPost.hpp"

namespace corvane {
namespace {

// Rejected inputs: non-string or null text, missing text, arrays, bare strings, an empty body,
// truncated JSON, invalid UTF-8 and content after the object. Extra keys are ignored.
TEST(CompanionClipboardPost, AcceptsAnObjectWithTextText) {
    struct Case {
        const char* body;
        std::optional<CompanionClipboardPost> expected;
    };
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

}  // namespace
}  // namespace corvane
