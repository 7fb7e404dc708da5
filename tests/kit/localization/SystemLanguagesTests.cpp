/*
 * Checks how preferred languages come from the locale variables. The colon-separated LANGUAGE list
 * comes first, followed by the first set, non-empty one of LC_ALL, LC_MESSAGES and LANG, with
 * encoding and modifier stripped and the underscore turned into a hyphen. C and POSIX give
 * nothing. The second test reads the real environment through ScopedEnv.
 */
#include "kit/localization/SystemLanguages.hpp"

#include <gtest/gtest.h>

#include "kit/localization/LocalizationTestSupport.hpp"

namespace corvane {
namespace {

using Var = std::optional<std::string_view>;

TEST(SystemLanguages, ReadsTheLocaleVariablesInOrder) {
    struct Row {
        const char* what;
        Var language, lcAll, lcMessages, lang;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"nothing set", {}, {}, {}, {}, {}},
        {"LANG with encoding", {}, {}, {}, "de_DE.UTF-8", {"de-DE"}},
        {"modifier and encoding", {}, {}, {}, "ca_ES.UTF-8@valencia", {"ca-ES"}},
        {"modifier alone", {}, {}, {}, "sr_RS@latin", {"sr-RS"}},
        {"C and POSIX name nothing", {}, {}, {}, "C.UTF-8", {}},
        {"POSIX", {}, "POSIX", {}, "de_DE", {}},
        {"LC_ALL wins over LC_MESSAGES and LANG", {}, "fr_FR", "de_DE", "tr_TR", {"fr-FR"}},
        {"LC_MESSAGES wins over LANG", {}, "", "de_DE", "tr_TR", {"de-DE"}},
        {"LANGUAGE list first", "pt_BR:pt:en", {}, {}, "tr_TR.UTF-8", {"pt-BR", "pt", "en", "tr-TR"}},
        {"empty LANGUAGE entries dropped", "::de::", {}, {}, {}, {"de"}},
        {"C inside LANGUAGE dropped", "C:fr", {}, {}, {}, {"fr"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(systemlanguages::fromLocaleVariables(row.language, row.lcAll, row.lcMessages, row.lang), row.expected)
            << row.what;
    }
}

TEST(SystemLanguages, ReadsTheEnvironment) {
    testing::ScopedEnv language("LANGUAGE", "sv:nb");
    // nullopt unsets the variable, so values from the host cannot outrank LANG.
    testing::ScopedEnv lcAll("LC_ALL", std::nullopt);
    testing::ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
    testing::ScopedEnv lang("LANG", "fi_FI.UTF-8");
    EXPECT_EQ(systemlanguages::preferredLanguages(), (std::vector<std::string>{"sv", "nb", "fi-FI"}));
}

}  // namespace
}  // namespace corvane
