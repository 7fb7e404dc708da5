/*
 * Tests CompiledTemplate and LoadedLanguageCatalog. CompiledTemplate splits an English pattern
 * with placeholders {0}, {1}… into literal pieces, keeps its translation, and applies it by
 * matching English text and putting the captures into the translation. LoadedLanguageCatalog
 * indexes compiled templates by the start of their leading literal or the end of their trailing
 * literal. Lookup tries plain strings before templates.
 */
#include "kit/localization/CompiledTemplate.hpp"

#include <gtest/gtest.h>

#include "kit/localization/LoadedLanguageCatalog.hpp"

namespace corvane {
namespace {

TEST(CompiledTemplate, Compiles) {
    struct Row {
        const char* source;
        bool compiles;
        std::vector<std::string> literals;
        std::size_t weight;
    };
    // Weight is the scalar count of all literals, for example 4 + 6 = 10 for " of " and " files".
    // In these rows a total of 0 or 1 does not compile while 2 does, and "ü{0}" shows that a
    // two-byte letter still counts as one.
    const Row rows[] = {
        {"Connected to {0}", true, {"Connected to ", ""}, 13},
        {"{0} of {1} files", true, {"", " of ", " files"}, 10},
        {"{1} files", false, {}, 0},
        {"no placeholder", false, {}, 0},
        // "{1}" before "{0}" stays literal text.
        {"{1} then {0}", true, {"{1} then ", ""}, 9},
        {"A{0}B{1}", true, {"A", "B", ""}, 2},
        {"A{0}", false, {}, 0},
        {"{0}{1}", false, {}, 0},
        // A gap ends the placeholders: "{2}" is literal.
        {"x{0}y{2}", true, {"x", "y{2}"}, 5},
        // Weight counts scalars, not bytes.
        {"ü{0}", false, {}, 0},
        {"Ça {0}", true, {"Ça ", ""}, 3},
    };
    for (const auto& row : rows) {
        const auto compiled = CompiledTemplate::compile(row.source, "T");
        ASSERT_EQ(compiled.has_value(), row.compiles) << row.source;
        if (!compiled) continue;
        EXPECT_EQ(compiled->sourceLiterals, row.literals) << row.source;
        // Literals surround every placeholder, even as empty strings at the edges, so there is
        // always one literal more than placeholders.
        EXPECT_EQ(compiled->placeholderCount, row.literals.size() - 1) << row.source;
        EXPECT_EQ(compiled->literalWeight, row.weight) << row.source;
        EXPECT_EQ(compiled->targetTemplate, "T");
    }
}

TEST(CompiledTemplate, Applies) {
    struct Row {
        const char* source;
        const char* target;
        const char* text;
        std::optional<std::string> expected;
    };
    // Matching takes the leading literal as a prefix, the trailing one as a suffix and each middle
    // one at its first occurrence. Every capture must be non-empty, or apply returns nullopt.
    const Row rows[] = {
        {"Connected to {0}", "Verbunden mit {0}", "Connected to Pixel 8", "Verbunden mit Pixel 8"},
        {"Connected to {0}", "Verbunden mit {0}", "Connected to ", std::nullopt},  // empty capture
        {"Connected to {0}", "Verbunden mit {0}", "Connected t", std::nullopt},
        {"{0} of {1} files", "{1} Dateien, davon {0}", "3 of 10 files", "10 Dateien, davon 3"},
        {"{0} of {1} files", "{1} Dateien, davon {0}", " of 10 files", std::nullopt},
        {"{0} of {1} files", "{1} Dateien, davon {0}", "3 of  files", std::nullopt},
        {"{0} of {1} files", "{1} Dateien, davon {0}", "3 files", std::nullopt},
        // A middle literal is found at its first occurrence.
        {"{0} of {1} files", "[{0}|{1}]", "1 of 2 of 3 files", "[1|2 of 3]"},
        // Placeholders may repeat in the translation.
        {"Copy {0}", "{0}: {0} kopieren", "Copy x", "x: x kopieren"},
        // First and last literal must not overlap.
        {"ab{0}ba", "X{0}", "aba", std::nullopt},
        {"ab{0}ba", "X{0}", "abzba", "Xz"},
        {"{1} then {0}", "danach {0}", "{1} then go", "danach go"},
        {"{1} then {0}", "danach {0}", "x then go", std::nullopt},
        // Captures are substituted in order: "{1}" inside capture 0 is replaced too.
        {"Rename {0} to {1}", "{0} → {1}", "Rename {1} to b", "b → b"},
        {"Größe {0} MB", "Size {0} MB", "Größe 12 MB", "Size 12 MB"},
    };
    for (const auto& row : rows) {
        const auto compiled = CompiledTemplate::compile(row.source, row.target);
        ASSERT_TRUE(compiled.has_value()) << row.source;
        EXPECT_EQ(compiled->apply(row.text), row.expected) << row.source << " / " << row.text;
    }
}

// The catalog mixes plain translations, including an empty one, with templates. Some of those
// templates cannot be indexed: "A{0}B{1}" has a one-scalar lead and an empty tail, "Skipped {0}"
// has an empty translation, and "broken" has no placeholder.
LoadedLanguageCatalog germanCatalog() {
    QuorStringMap strings = {{"Save", "Speichern"}, {"Empty", ""}, {"settings.title", "Einstellungen"}};
    const std::map<std::string, std::string> templates = {
        {"Connected to {0}", "Verbunden mit {0}"},
        {"Connected {0}", "Verbunden: {0}"},
        {"{0} of {1} files", "{1} Dateien, davon {0}"},
        {"{0} files", "{0} Dateien"},
        {"A{0}B{1}", "never"},
        {"Co{0}", "kurz {0}"},
        {"Skipped {0}", ""},
        {"broken", "no placeholder"},
    };
    return LoadedLanguageCatalog::build(std::move(strings), templates);
}

TEST(LoadedLanguageCatalog, IndexesTemplatesByLeadingOrTrailingLiteral) {
    const auto catalog = germanCatalog();
    // Prefix keys are the first three scalars of the leading literal, or the whole literal when it
    // is shorter, as "Co" shows; suffix keys are the last three scalars.
    ASSERT_EQ(catalog.byPrefix().count("Con"), 1u);
    const auto& con = catalog.byPrefix().at("Con");
    ASSERT_EQ(con.size(), 2u);
    // Within one key, heavier templates come first, so "Connected to " is tried before the shorter
    // "Connected ".
    EXPECT_EQ(con[0].sourceLiterals.front(), "Connected to ");  // heavier first
    EXPECT_EQ(con[1].sourceLiterals.front(), "Connected ");
    EXPECT_EQ(catalog.byPrefix().count("Co"), 1u);
    ASSERT_EQ(catalog.bySuffix().count("les"), 1u);
    EXPECT_EQ(catalog.bySuffix().at("les").size(), 2u);
    // "{0} of {1} files" and "{0} files" share the suffix key "les"; the heavier one, with weight
    // 10, comes first.
    EXPECT_EQ(catalog.bySuffix().at("les")[0].literalWeight, 10u);
    // "A{0}B{1}" (one-scalar lead, empty tail), the empty translation and the
    // pattern without placeholders are nowhere.
    std::size_t indexed = 0;
    for (const auto* index : {&catalog.byPrefix(), &catalog.bySuffix()}) {
        for (const auto& [key, list] : *index) indexed += list.size();
    }
    // Five entries: two under "Con", one under "Co" and two under "les". Each indexed template
    // appears once, because its other edge literal is empty.
    EXPECT_EQ(indexed, 5u);
}

TEST(LoadedLanguageCatalog, LooksUpByKeyTextAndTemplate) {
    const auto catalog = germanCatalog();
    struct Row {
        const char* key;
        const char* en;
        std::optional<std::string> expected;
    };
    // The rows show the key is tried first, then the English text as a plain string, then the
    // templates. An empty translation counts as missing, and a text of only two scalars is never
    // matched against templates.
    const Row rows[] = {
        {"", "Save", "Speichern"},
        {"settings.title", "Settings", "Einstellungen"},
        {"unknown.key", "Save", "Speichern"},
        {"", "Empty", std::nullopt},
        {"", "Connected to Pixel 8", "Verbunden mit Pixel 8"},
        {"", "Connected Pixel", "Verbunden: Pixel"},
        {"", "Cow", "kurz w"},
        {"", "3 of 10 files", "10 Dateien, davon 3"},
        {"", "12 files", "12 Dateien"},
        {"", "AxBy", std::nullopt},
        {"", "Skipped x", std::nullopt},
        {"", "Co", std::nullopt},  // two scalars: no template lookup
        {"", "Nothing here", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(catalog.lookup(row.key, row.en), row.expected) << row.en;
}

TEST(LoadedLanguageCatalog, EmptyCatalogFindsNothing) {
    const auto empty = LoadedLanguageCatalog::empty();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(empty->lookup("", "Save").has_value());
    // empty() hands back the same instance on every call, so the pointers compare equal.
    EXPECT_EQ(LoadedLanguageCatalog::empty(), empty);
}

}  // namespace
}  // namespace corvane
