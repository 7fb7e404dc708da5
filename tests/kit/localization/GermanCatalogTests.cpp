// The German catalog shipped with the application's resources.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cctype>
#include <set>

#include "kit/localization/LoadedLanguageCatalog.hpp"
#include "kit/localization/LocalizationTestSupport.hpp"
#include "kit/localization/QuorLocalizationPack.hpp"
#include "kit/localization/QuorLocalizationPackError.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

// CORVANE_SOURCE_DIR comes from the build, so these tests read the catalog from the source tree.
const std::filesystem::path kResources = std::filesystem::path(CORVANE_SOURCE_DIR) / "resources";

// EXPECT is used instead of ASSERT because ASSERT cannot be used in a function that returns a
// value. On failure an empty pack comes back, and the caller's own checks then fail.
QuorLocalizationPack germanPack() {
    const auto content = readCatalogFile(kResources / "Localizations" / "de.json");
    const auto* json = std::get_if<nlohmann::json>(&content);
    EXPECT_NE(json, nullptr);
    // fromJson runs only when the file was read as JSON.
    const auto pack = json ? QuorLocalizationPack::fromJson(*json) : std::nullopt;
    EXPECT_TRUE(pack.has_value());
    return pack.value_or(QuorLocalizationPack{});
}

// Every "{digits}" in the pattern.
std::set<std::string> placeholders(const std::string& pattern) {
    std::set<std::string> found;
    // Every '{' is tried. Its digits count only when there is at least one and a '}' follows at
    // once, so "{}" and "{a}" are skipped; "{1} Dateien, davon {0}" yields {0} and {1}.
    for (std::size_t open = pattern.find('{'); open != std::string::npos; open = pattern.find('{', open + 1)) {
        std::size_t end = open + 1;
        while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9') ++end;
        if (end > open + 1 && end < pattern.size() && pattern[end] == '}') found.insert(pattern.substr(open, end - open + 1));
    }
    return found;
}

TEST(GermanCatalog, IsAWellFormedPack) {
    const auto pack = germanPack();
    EXPECT_EQ(pack.code, "de");
    EXPECT_EQ(pack.nativeName, "Deutsch");
    EXPECT_FALSE(pack.strings.empty());
    EXPECT_FALSE(pack.templates.empty());
    // A plain translation must be non-empty, must differ from its English text and must not
    // contain placeholders.
    for (const auto& [en, de] : pack.strings) {
        EXPECT_FALSE(de.empty()) << en;
        EXPECT_NE(en, de) << "a translation equal to the English text adds nothing: " << en;
        EXPECT_TRUE(placeholders(en).empty()) << "texts with placeholders belong in \"templates\": " << en;
    }
}

TEST(GermanCatalog, EveryTemplateCompilesIsFoundAndKeepsItsPlaceholders) {
    const auto pack = germanPack();
    // The catalog is built from the templates alone, with no plain strings.
    const auto catalog = LoadedLanguageCatalog::build({}, pack.templates);
    std::size_t indexed = 0;
    for (const auto* index : {&catalog.byPrefix(), &catalog.bySuffix()}) {
        for (const auto& [key, list] : *index) indexed += list.size();
    }
    // The index total must equal the template count, so a template that fails to compile or has no
    // usable edge literal shows up as a shortfall.
    EXPECT_EQ(indexed, pack.templates.size()) << "some template can never be found";
    for (const auto& [en, de] : pack.templates) {
        const auto compiled = CompiledTemplate::compile(en, de);
        ASSERT_TRUE(compiled.has_value()) << en;
        std::set<std::string> expected;
        // Comparing both sides with {0}…{n-1} shows that each translation uses every placeholder
        // and no other index.
        for (std::size_t i = 0; i < compiled->placeholderCount; ++i) expected.insert("{" + std::to_string(i) + "}");
        EXPECT_EQ(placeholders(en), expected) << en;
        EXPECT_EQ(placeholders(de), expected) << de;
    }
}

// The user's computer is a PC here: no English key (nor its German text) says "Mac" or "macOS".
TEST(GermanCatalog, NamesTheUsersComputerAPC) {
    const auto pack = germanPack();
    const auto mentionsMac = [](const std::string& text) {
        const auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
        // "Mac" matches only as a whole word, so a letter on either side, as in "Machine" or
        // "iMac", does not match; "macOS" matches anywhere.
        for (std::size_t at = text.find("Mac"); at != std::string::npos; at = text.find("Mac", at + 1)) {
            const bool wordStart = at == 0 || !isLetter(text[at - 1]);
            const bool wordEnd = at + 3 == text.size() || !isLetter(text[at + 3]);
            if (wordStart && wordEnd) return true;
        }
        return text.find("macOS") != std::string::npos;
    };
    // The check covers both plain strings and templates, on the English and the German side.
    for (const auto* table : {&pack.strings, &pack.templates}) {
        for (const auto& [en, de] : *table) {
            EXPECT_FALSE(mentionsMac(en)) << en;
            EXPECT_FALSE(mentionsMac(de)) << de;
        }
    }
}

using GermanCatalogInUse = testing::IsolatedLocalization;

TEST_F(GermanCatalogInUse, QuorTextShowsGermanFromTheResources) {
    // Only this test points the resources at the source tree; reloadCatalogs picks up the change,
    // and the fixture's TearDown reloads them again afterwards.
    testing::ScopedEnv resources("CORVANE_RESOURCES_DIR", kResources.string());
    QuorLocalizationStore::shared().reloadCatalogs();
    // The result depends on the English text and the language; the French case below shows that an
    // untranslated language returns the English text rather than the second argument.
    EXPECT_EQ(quorText("Connected", "Bağlı", QuorLanguage::de), "Verbunden");
    EXPECT_EQ(quorText("Language", "Dil", QuorLanguage::de), "Sprache");
    EXPECT_EQ(quorText("Could not detect the device's Wi-Fi IP address. Ensure phone and PC are on the same Wi-Fi.", "",
                       QuorLanguage::de),
              "Die WLAN-IP-Adresse des Geräts konnte nicht ermittelt werden. Stellen Sie sicher, dass Telefon und PC "
              "im selben WLAN sind.");
    EXPECT_EQ(quorText("Port 8765 is already in use.", "", QuorLanguage::de), "Port 8765 wird bereits verwendet.");
    EXPECT_EQ(QuorLocalizationPackError(QuorCatalogFileError::unreadable, "x.json").errorDescription(QuorLanguage::de),
              "Das Sprachpaket konnte nicht gelesen werden: x.json");
    // Austrian and Swiss users reach it through their tags; other languages stay English.
    EXPECT_EQ(quorText("Connected", "Bağlı", *QuorLanguage::match("de_AT")), "Verbunden");
    EXPECT_EQ(quorText("Connected", "Bağlı", QuorLanguage::fr), "Connected");
}

}  // namespace
}  // namespace corvane
