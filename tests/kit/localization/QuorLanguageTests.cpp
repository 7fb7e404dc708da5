/*
 * Checks the QuorLanguage value type: its case list, order and tags; its derived short codes,
 * display names and text direction; fallback parents and locales; ordering by English name; tag
 * matching and resolution; and JSON conversion. All but the JSON test use QuorLanguage alone. JSON
 * decoding of "system" and of unknown values depends on the system languages, so that test runs in
 * an isolated localization fixture.
 */
#include "kit/localization/QuorLanguage.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "kit/localization/LocalizationTestSupport.hpp"

namespace corvane {
namespace {

TEST(QuorLanguage, CasesKeepTheirDeclarationOrderAndUniqueTags) {
    const auto& all = QuorLanguage::allCases();
    // value() equals the index, so each language's ordinal is its position in declaration order.
    ASSERT_EQ(all.size(), 37u);
    std::set<std::string_view> tags;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].value(), i);
        tags.insert(all[i].rawValue());
    }
    EXPECT_EQ(tags.size(), 37u);
    EXPECT_EQ(all.front().rawValue(), "ar");
    // Tags use a hyphen between the language and its region or script.
    EXPECT_EQ(QuorLanguage(QuorLanguage::ptBR).rawValue(), "pt-BR");
    EXPECT_EQ(QuorLanguage(QuorLanguage::zhHant).rawValue(), "zh-Hant");
    EXPECT_EQ(all.back().rawValue(), "zh-Hant");
}

TEST(QuorLanguage, DerivedMembers) {
    struct Row {
        QuorLanguage language;
        std::string_view shortCode;
        std::string displayName;
        bool rtl;
    };
    // Display names are the native name followed by the English name in parentheses; English shows
    // its name once.
    const Row rows[] = {
        {QuorLanguage::en, "EN", "English", false},
        {QuorLanguage::de, "DE", "Deutsch (German)", false},
        {QuorLanguage::tr, "TR", "Türkçe (Turkish)", false},
        {QuorLanguage::ptBR, "PT", "Português (Brasil) (Portuguese (Brazil))", false},
        {QuorLanguage::ptPT, "PT-PT", "Português (Portugal) (Portuguese (Portugal))", false},
        {QuorLanguage::zhHans, "ZH", "简体中文 (Chinese (Simplified))", false},
        {QuorLanguage::zhHant, "ZH-TW", "繁體中文 (Chinese (Traditional))", false},
        {QuorLanguage::nb, "NB", "Norsk Bokmål (Norwegian Bokmål)", false},
        {QuorLanguage::ar, "AR", "العربية (Arabic)", true},
        {QuorLanguage::fa, "FA", "فارسی (Persian)", true},
        {QuorLanguage::he, "HE", "עברית (Hebrew)", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.language.shortCode(), row.shortCode) << row.language.rawValue();
        EXPECT_EQ(row.language.displayName(), row.displayName) << row.language.rawValue();
        EXPECT_EQ(row.language.isRTL(), row.rtl) << row.language.rawValue();
        // Layout direction is tied to isRTL for every row.
        EXPECT_EQ(row.language.layoutDirection(),
                  row.rtl ? QuorLayoutDirection::rightToLeft : QuorLayoutDirection::leftToRight);
    }
    int rtlCount = 0;
    for (const QuorLanguage language : QuorLanguage::allCases()) rtlCount += language.isRTL() ? 1 : 0;
    // Across all languages, exactly the three in the table are right-to-left.
    EXPECT_EQ(rtlCount, 3);
}

TEST(QuorLanguage, ShortCodeIsTheUpperCaseTagExceptForFourCases) {
    for (const QuorLanguage language : QuorLanguage::allCases()) {
        switch (language) {
            case QuorLanguage::ptBR:
            case QuorLanguage::ptPT:
            case QuorLanguage::zhHans:
            case QuorLanguage::zhHant:
                // These four have short codes that are not their uppercased tag: PT, PT-PT, ZH and
                // ZH-TW.
                continue;
            default:
                std::string upper(language.rawValue());
                // Only ASCII letters are uppercased; hyphens and other bytes pass through
                // unchanged.
                for (auto& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                EXPECT_EQ(language.shortCode(), upper);
        }
    }
}

TEST(QuorLanguage, FallbackParentsAndLocales) {
    EXPECT_EQ(QuorLanguage(QuorLanguage::ptPT).fallbackParent(), QuorLanguage::ptBR);
    EXPECT_EQ(QuorLanguage(QuorLanguage::zhHant).fallbackParent(), QuorLanguage::zhHans);
    // ptPT and zhHant are the only languages with a fallback parent.
    for (const QuorLanguage language : QuorLanguage::allCases()) {
        if (language != QuorLanguage::ptPT && language != QuorLanguage::zhHant) {
            EXPECT_FALSE(language.fallbackParent().has_value()) << language.rawValue();
        }
    }
    EXPECT_STREQ(QuorLanguage(QuorLanguage::ptBR).locale().getLanguage(), "pt");
    EXPECT_STREQ(QuorLanguage(QuorLanguage::ptBR).locale().getCountry(), "BR");
    EXPECT_STREQ(QuorLanguage(QuorLanguage::zhHant).locale().getScript(), "Hant");
}

TEST(QuorLanguage, SortedCasesFollowTheEnglishNames) {
    const auto& sorted = QuorLanguage::sortedCases();
    std::vector<std::string_view> names;
    for (const QuorLanguage language : sorted) names.push_back(language.englishName());
    const std::vector<std::string_view> expectedStart = {"Arabic", "Azerbaijani", "Bulgarian", "Catalan",
                                                         "Chinese (Simplified)", "Chinese (Traditional)", "Croatian"};
    // The first seven English names, in order.
    EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.begin() + 7), expectedStart);
    // "Norwegian Bokmål" after "Malay", "Persian" before "Polish", the two Portuguese in order.
    const auto position = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(position("Malay"), position("Norwegian Bokmål"));
    EXPECT_LT(position("Persian"), position("Polish"));
    // Portuguese (Brazil) sits directly before Portuguese (Portugal).
    EXPECT_EQ(position("Portuguese (Brazil)") + 1, position("Portuguese (Portugal)"));
    EXPECT_EQ(names.back(), "Vietnamese");
    // 37 distinct names, so no two languages share an English name.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 37u);
}

TEST(QuorLanguage, MatchesTags) {
    struct Row {
        const char* tag;
        std::optional<QuorLanguage> expected;
    };
    // Matching is case-insensitive, treats _ like -, and trims whitespace. Bare pt and other
    // Portuguese regions give ptBR. zh gives Simplified unless the tag names Hant, TW, HK or MO.
    // no and nn map to nb, and iw and in to he and id. "zhx" and "ptx" do not match, so the
    // language part must be whole, not a prefix.
    const Row rows[] = {
        {"en-US", QuorLanguage::en},
        {"PT-br", QuorLanguage::ptBR},
        {"pt_BR", QuorLanguage::ptBR},
        {"pt", QuorLanguage::ptBR},
        {"pt-AO", QuorLanguage::ptBR},
        {"pt-PT", QuorLanguage::ptPT},
        {"pt-pt-x-private", QuorLanguage::ptPT},
        {"zh", QuorLanguage::zhHans},
        {"zh-CN", QuorLanguage::zhHans},
        {"zh-Hans-SG", QuorLanguage::zhHans},
        {"zh-Hant-TW", QuorLanguage::zhHant},
        {"zh_TW", QuorLanguage::zhHant},
        {"zh-HK", QuorLanguage::zhHant},
        {"zh-MO", QuorLanguage::zhHant},
        {"zh-hant", QuorLanguage::zhHant},
        {"no-NO", QuorLanguage::nb},
        {"nn", QuorLanguage::nb},
        {"nb-NO", QuorLanguage::nb},
        {"iw-IL", QuorLanguage::he},
        {"in", QuorLanguage::id},
        {"id-ID", QuorLanguage::id},
        {"  de_DE \n", QuorLanguage::de},
        {"TR", QuorLanguage::tr},
        {"tr-TR", QuorLanguage::tr},
        {"sr", std::nullopt},
        {"sr-RS", std::nullopt},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {"-", std::nullopt},
        {"english", std::nullopt},
        {"zhx", std::nullopt},
        {"ptx", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto matched = QuorLanguage::match(row.tag);
        EXPECT_EQ(matched.has_value(), row.expected.has_value()) << "'" << row.tag << "'";
        if (matched && row.expected) {
            // rawValue is compared only when both sides hold a language.
            EXPECT_EQ(matched->rawValue(), row.expected->rawValue()) << "'" << row.tag << "'";
        }
    }
}

TEST(QuorLanguage, ResolveTakesTheFirstMatchingTag) {
    // Tags are tried in order and the first match wins; unmatched tags are skipped.
    EXPECT_EQ(QuorLanguage::resolve({"fr-CA", "en-US"}), QuorLanguage::fr);
    EXPECT_EQ(QuorLanguage::resolve({"sr-RS", "xx", "de"}), QuorLanguage::de);
    EXPECT_EQ(QuorLanguage::resolve({"sr-RS"}), QuorLanguage::en);
    // With no tags, or none matching, the result is en.
    EXPECT_EQ(QuorLanguage::resolve({}), QuorLanguage::en);
}

using QuorLanguageJson = testing::IsolatedLocalization;

TEST_F(QuorLanguageJson, EncodesTheTagAndDecodesLeniently) {
    setSystemLanguages("fr_FR");
    // Encoding writes the language's tag as a JSON string.
    EXPECT_EQ(nlohmann::json(QuorLanguage(QuorLanguage::zhHant)).dump(), "\"zh-Hant\"");
    struct Row {
        nlohmann::json value;
        QuorLanguage expected;
    };
    // Any value that names no language, including "system", an empty string, a number and null,
    // decodes to the resolved system language, fr here.
    const Row rows[] = {
        {" DE_de ", QuorLanguage::de},
        {"pt-PT", QuorLanguage::ptPT},
        {"zh-Hant-TW", QuorLanguage::zhHant},
        {"system", QuorLanguage::fr},
        {"SYSTEM", QuorLanguage::fr},
        {"", QuorLanguage::fr},
        {5, QuorLanguage::fr},
        {nullptr, QuorLanguage::fr},
        {"klingon", QuorLanguage::fr},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.value.get<QuorLanguage>().rawValue(), row.expected.rawValue()) << row.value.dump();
    }
    // Round trip inside a record.
    const nlohmann::json record = {{"language", QuorLanguage(QuorLanguage::ptBR)}};
    // Survives encoding inside an object, a dump and a parse back.
    EXPECT_EQ(nlohmann::json::parse(record.dump()).at("language").get<QuorLanguage>(), QuorLanguage::ptBR);
}

}  // namespace
}  // namespace corvane
