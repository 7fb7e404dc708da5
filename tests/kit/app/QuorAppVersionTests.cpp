/*
 * Tests the app version value (short version plus build number) and the SemVer type behind it. The
 * areas covered are entry fallback, display forms, parsing, errors and their messages, ordering,
 * bumping, the JSON form and a release policy that accepts only one +1 step of the named kind.
 * Most tests run a table of input and expected pairs through the function under test and stream
 * the input into failure messages.
 */
#include "kit/app/QuorAppVersion.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/BuildInfo.hpp"
#include "kit/app/QuorSemVerError.hpp"

namespace corvane {
namespace {

using Kind = QuorVersionBumpKind;

// fromEntries trims whitespace, including the no-break space in row two. A missing or blank
// version falls back to the first default, and a missing or blank build to the second. The two
// fall back independently, as row three shows.
TEST(AppVersionTest, EntriesFallBackWhenMissingOrBlank) {
    const struct {
        std::optional<std::string_view> version, build;
        QuorAppVersion expected;
    } cases[] = {
        {"1.4.0", "57", {"1.4.0", "57"}},
        {" \t1.4.0\n", "\u00A057 ", {"1.4.0", "57"}},
        {"   ", "57", {"1.0.0", "57"}},
        {std::nullopt, std::nullopt, {"1.0.0", "100"}},
        {"", "\n", {"1.0.0", "100"}},
    };
    for (const auto& c : cases) EXPECT_EQ(QuorAppVersion::fromEntries(c.version, c.build, "1.0.0", "100"), c.expected);
}

// tag prefixes "v", and detailedDisplay adds the build in parentheses. semVer gives nullopt when
// the short version is not three parts.
TEST(AppVersionTest, DisplayForms) {
    const QuorAppVersion version{"1.4.0", "57"};
    EXPECT_EQ(version.tag(), "v1.4.0");
    EXPECT_EQ(version.detailedDisplay(), "v1.4.0 (57)");
    EXPECT_EQ(version.semVer(), QuorSemVer(1, 4, 0));
    EXPECT_EQ((QuorAppVersion{"1.4", "57"}).semVer(), std::nullopt);
}

// The current version must be the build-info constants and must parse as SemVer, so a build
// stamped with anything other than three parts fails here.
TEST(AppVersionTest, CurrentIsThisBuildsVersion) {
    const auto current = QuorAppVersion::current();
    EXPECT_EQ(current.shortVersion, buildinfo::kVersion);
    EXPECT_EQ(current.buildNumber, buildinfo::kBuildNumber);
    EXPECT_TRUE(current.semVer()) << current.shortVersion;
}

// Accepted forms allow surrounding whitespace, one leading v, V or +, and leading zeros. Rejected
// forms include: other part counts, empty parts, pre-release or build suffixes, a minus sign, a
// doubled v, an inner space, non-ASCII digits, a component too large to hold, and an empty string.
TEST(SemVerTest, Parsing) {
    const struct {
        const char* text;
        std::optional<QuorSemVer> expected;
    } cases[] = {
        {"1.2.3", QuorSemVer(1, 2, 3)},
        {"v1.2.3", QuorSemVer(1, 2, 3)},
        {"  V10.0.1 \n", QuorSemVer(10, 0, 1)},
        {"0.0.0", QuorSemVer(0, 0, 0)},
        {"+1.2.3", QuorSemVer(1, 2, 3)},
        {"01.002.3", QuorSemVer(1, 2, 3)},
        {"1.2", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1.2.3+7", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"1.2. 3", std::nullopt},
        {"١.٢.٣", std::nullopt},
        {"99999999999999999999.0.0", std::nullopt},
        {"", std::nullopt},
    };
    // parsing reports failure as nullopt instead of throwing.
    for (const auto& c : cases) EXPECT_EQ(QuorSemVer::parsing(c.text), c.expected) << c.text;
}

// parse is the throwing form. A bad string raises QuorSemVerError of kind invalidFormat, with the
// input quoted in what(), and this message is the same in Turkish as in English.
TEST(SemVerTest, ParseThrowsInvalidFormat) {
    EXPECT_EQ(QuorSemVer::parse("v2.0.1"), QuorSemVer(2, 0, 1));
    try {
        QuorSemVer::parse("1.2");
        ADD_FAILURE() << "no error";
    } catch (const QuorSemVerError& e) {
        EXPECT_EQ(e.kind(), QuorSemVerError::Kind::invalidFormat);
        EXPECT_STREQ(e.what(), "Invalid SemVer 2.0.0 string: '1.2' (expected MAJOR.MINOR.PATCH).");
        EXPECT_EQ(e.errorDescription(QuorLanguage::tr), e.errorDescription(QuorLanguage::en));
    }
}

TEST(SemVerTest, ConstructionOrderAndDescription) {
    // Negative components are clamped to zero at construction.
    EXPECT_EQ(QuorSemVer(-1, 2, -3), QuorSemVer(0, 2, 0));
    EXPECT_EQ(QuorSemVer(10, 0, 1).description(), "10.0.1");
    // Ordering compares major, then minor, then patch, so a larger minor or major wins even
    // against a larger patch.
    EXPECT_LT(QuorSemVer(1, 9, 9), QuorSemVer(2, 0, 0));
    EXPECT_LT(QuorSemVer(1, 2, 9), QuorSemVer(1, 3, 0));
    EXPECT_LT(QuorSemVer(1, 2, 3), QuorSemVer(1, 2, 4));
}

// A build bump leaves the version unchanged. Minor and major bumps reset the lower parts to zero.
TEST(SemVerTest, Bumping) {
    const QuorSemVer v(1, 2, 3);
    EXPECT_EQ(v.bumped(Kind::build), v);
    EXPECT_EQ(v.bumped(Kind::patch), QuorSemVer(1, 2, 4));
    EXPECT_EQ(v.bumped(Kind::minor), QuorSemVer(1, 3, 0));
    EXPECT_EQ(v.bumped(Kind::major), QuorSemVer(2, 0, 0));
}

// rawValue and versionBumpKindFromRaw are inverses over the lowercase names, and the lookup is
// case-sensitive.
TEST(SemVerTest, BumpKindRawValues) {
    const std::pair<Kind, const char*> cases[] = {{Kind::build, "build"}, {Kind::patch, "patch"}, {Kind::minor, "minor"}, {Kind::major, "major"}};
    for (const auto& [kind, raw] : cases) {
        EXPECT_EQ(rawValue(kind), raw);
        EXPECT_EQ(versionBumpKindFromRaw(raw), kind);
    }
    EXPECT_EQ(versionBumpKindFromRaw("Major"), std::nullopt);
}

// fromJson needs an object with all three keys holding numbers. A string value, a missing key or
// an array each give nullopt.
TEST(SemVerTest, JsonForm) {
    const QuorSemVer v(1, 4, 0);
    EXPECT_EQ(v.toJson().dump(), R"({"major":1,"minor":4,"patch":0})");
    EXPECT_EQ(QuorSemVer::fromJson(v.toJson()), v);
    EXPECT_EQ(QuorSemVer::fromJson(nlohmann::json::parse(R"({"major":1,"minor":"4","patch":0})")), std::nullopt);
    EXPECT_EQ(QuorSemVer::fromJson(nlohmann::json::parse(R"({"major":1,"patch":0})")), std::nullopt);
    EXPECT_EQ(QuorSemVer::fromJson(nlohmann::json::parse("[1,4,0]")), std::nullopt);
}

// Each accepted target is exactly from.bumped(kind), including a build "bump" to the same version.
TEST(SemVerTest, ReleasePolicyAcceptsOneStep) {
    const QuorSemVer from(1, 2, 3);
    const std::pair<QuorSemVer, Kind> accepted[] = {
        {{1, 2, 4}, Kind::patch}, {{1, 3, 0}, Kind::minor}, {{2, 0, 0}, Kind::major}, {{1, 2, 3}, Kind::build}};
    for (const auto& [to, kind] : accepted) {
        EXPECT_NO_THROW(QuorSemVer::validateTransition(from, to, kind)) << to.description();
    }
}

// A lower target gives downgradeNotAllowed, even with kind build. A target that moves the bumped
// part by more than one gives multiStepJumpBlocked. Any other target that is not from.bumped(kind)
// gives unexpectedBumpKind: for example 1.3.1 for a minor bump (1.3.0 expected), or the same
// version for a patch bump.
TEST(SemVerTest, ReleasePolicyRejections) {
    const struct {
        QuorSemVer from, to;
        Kind kind;
        QuorSemVerError::Kind error;
        const char* description;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 5}, Kind::patch, QuorSemVerError::Kind::multiStepJumpBlocked,
         "Multi-step version jump blocked by Halvenor policy: 1.2.3 -> 1.2.5. Only +1 increments are permitted."},
        {{1, 2, 3}, {3, 0, 0}, Kind::major, QuorSemVerError::Kind::multiStepJumpBlocked,
         "Multi-step version jump blocked by Halvenor policy: 1.2.3 -> 3.0.0. Only +1 increments are permitted."},
        {{1, 2, 3}, {1, 4, 0}, Kind::minor, QuorSemVerError::Kind::multiStepJumpBlocked,
         "Multi-step version jump blocked by Halvenor policy: 1.2.3 -> 1.4.0. Only +1 increments are permitted."},
        {{1, 2, 3}, {1, 3, 1}, Kind::minor, QuorSemVerError::Kind::unexpectedBumpKind,
         "Transition 1.2.3 -> 1.3.1 does not match requested 'minor' bump."},
        {{1, 2, 3}, {1, 2, 4}, Kind::minor, QuorSemVerError::Kind::unexpectedBumpKind,
         "Transition 1.2.3 -> 1.2.4 does not match requested 'minor' bump."},
        {{1, 2, 3}, {1, 2, 3}, Kind::patch, QuorSemVerError::Kind::unexpectedBumpKind,
         "Transition 1.2.3 -> 1.2.3 does not match requested 'patch' bump."},
        {{1, 2, 3}, {1, 2, 2}, Kind::patch, QuorSemVerError::Kind::downgradeNotAllowed, "Version downgrade blocked: 1.2.3 -> 1.2.2."},
        {{1, 2, 3}, {0, 9, 9}, Kind::build, QuorSemVerError::Kind::downgradeNotAllowed, "Version downgrade blocked: 1.2.3 -> 0.9.9."},
    };
    // Falling through validateTransition without a throw records a failure. When it does throw,
    // both the kind and the English message must match the row.
    for (const auto& c : cases) {
        try {
            QuorSemVer::validateTransition(c.from, c.to, c.kind);
            ADD_FAILURE() << c.to.description() << " accepted";
        } catch (const QuorSemVerError& e) {
            EXPECT_EQ(e.kind(), c.error) << c.to.description();
            EXPECT_EQ(e.errorDescription(QuorLanguage::en), c.description);
        }
    }
}

}  // namespace
}  // namespace corvane
