/*
 * Table and example tests for `percentDecode` and `CompanionRequestTarget::parse`, pinning how a
 * raw request target is split into a decoded path and a map of query items. Decoding refuses
 * malformed escapes and bytes that do not form UTF-8. Yet in an otherwise valid target, a path or
 * query piece that decodes to invalid UTF-8 becomes empty rather than failing the whole parse.
 * Query names are lower-cased, and a later duplicate replaces an earlier one, as the expected maps
 * show.
 */
#include <gtest/gtest.h>

#include "core/companion/CompanionRequestTarget.hpp"

namespace corvane {
namespace {

struct DecodeCase {
    const char* input;
    std::optional<std::string> expected;
};

TEST(PercentDecode, DecodesEscapesAndRefusesMalformedOrInvalidUtf8) {
    const DecodeCase cases[] = {
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"a+b", "a+b"},                   // a plus sign stays a plus sign
        {"%2F", "/"},
        {"%c3%A7", "\xC3\xA7"},           // either case of hex digits
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},            // decodes to invalid UTF-8
        {"%C3", std::nullopt},            // an unfinished sequence
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentDecode(c.input), c.expected) << c.input;
    }
}

TEST(CompanionRequestTarget, SplitsPathAndQueryItems) {
    // Token=%20abc%20 keeps its decoded spaces, pin=1+2 keeps its plus, flag with no '=' maps to
    // an empty value, and X=2 overwrites x=1 because both lower-case to x.
    const auto target = CompanionRequestTarget::parse("/api/v1/status?Token=%20abc%20&pin=1+2&flag&x=1&X=2");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, "/api/v1/status");
    const std::map<std::string, std::string> expected{{"token", " abc "}, {"pin", "1+2"}, {"flag", ""}, {"x", "2"}};
    EXPECT_EQ(target->queryItems, expected);
}

TEST(CompanionRequestTarget, DecodesThePathAndDropsTheFragment) {
    const auto target = CompanionRequestTarget::parse("/api/v1/download/a%2Fb#part");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, "/api/v1/download/a/b");
    EXPECT_TRUE(target->queryItems.empty());
}

TEST(CompanionRequestTarget, PathThatDecodesToInvalidUtf8BecomesEmpty) {
    // %FF empties the path; as a query value it becomes an empty value, and as a name an empty
    // key, so the items survive with blanked parts.
    const auto target = CompanionRequestTarget::parse("/api/v1/%FF?ok=%FF&%FE=1");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, "");
    const std::map<std::string, std::string> expected{{"ok", ""}, {"", "1"}};
    EXPECT_EQ(target->queryItems, expected);
}

TEST(CompanionRequestTarget, RefusesTargetsThatAreNotValidUrls) {
    // Raw spaces and non-ASCII bytes, characters such as | " < > { }, bad escapes, a second '#'
    // and these authority-like prefixes all make parse return an empty optional.
    for (const char* raw : {"/a b", "/a%zz", "/%", "/caf\xC3\xA9", "/a|b", "/a\"b", "/a<b>", "/a{b}", "/q?x=%G1",
                            "/a#b#c", ":x/y", "[::1]/"}) {
        EXPECT_FALSE(CompanionRequestTarget::parse(raw)) << raw;
    }
}

TEST(CompanionRequestTarget, AcceptsTargetsThatOnlyExtendTheAuthority) {
    // "http://localhost" followed by these is still a valid URL with an empty path.
    for (const char* raw : {"*", ":8080", "@host", ""}) {
        const auto target = CompanionRequestTarget::parse(raw);
        ASSERT_TRUE(target) << raw;
        EXPECT_EQ(target->path, "") << raw;
    }
    // A leading port counts as part of the authority, so the path starts at the first slash:
    // ':8080/x' yields path '/x' and query y=1.
    const auto withPort = CompanionRequestTarget::parse(":8080/x?y=1");
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->path, "/x");
    EXPECT_EQ(withPort->queryItems.at("y"), "1");
}

TEST(CompanionRequestTarget, EmptyQueryHasNoItemsButEmptyPiecesCount) {
    EXPECT_TRUE(CompanionRequestTarget::parse("/x?")->queryItems.empty());
    const std::map<std::string, std::string> expected{{"", ""}, {"a", "1"}};
    // '?&a=1' has an empty piece before the '&', which counts as an item with an empty name and
    // value; a bare '?' yields no items at all.
    EXPECT_EQ(CompanionRequestTarget::parse("/x?&a=1")->queryItems, expected);
}

}  // namespace
}  // namespace corvane
