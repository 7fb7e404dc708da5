/*
 * Checks how LinkServeOverrides::resolve merges overrides with the stored LinkSettings, and how
 * LinkSettingsFields lists and sets settings by key. resolve returns the settings for a run. It
 * writes to the store when nothing is stored yet and when save is set, but not for overrides
 * alone. LinkSettingsFields::set validates a text value for a key. When it rejects the key or the
 * value, it throws LinkSettingsFieldError and leaves the settings untouched.
 */
#include <gtest/gtest.h>

#include "core/store/LinkServeOverrides.hpp"
#include "core/store/LinkSettingsFields.hpp"
#include "kit/TempDir.hpp"
#include "kit/logging/QuorAppLogger.hpp"

namespace corvane {
namespace {

using testing::TempDir;

class LinkServeOverridesTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so temp must stay first, because logger and store
    // are built from its path.
    TempDir temp;
    std::shared_ptr<QuorAppLogger> logger =
        std::make_shared<QuorAppLogger>("CorvaneServeTests", temp.path() / "logs", 1 << 20, 1, nullptr);
    LinkStore store{temp.path() / "store", logger};
};

TEST_F(LinkServeOverridesTest, AFirstStartWritesItsCredentialsSoTheNextStartKeepsThem) {
    // On an empty store, the first resolve must create and store a PIN and a token, which the
    // second resolve then reads back.
    const auto first = LinkServeOverrides{}.resolve(store);
    ASSERT_TRUE(store.loadStoredSettings());
    const auto second = LinkServeOverrides{}.resolve(store);
    EXPECT_EQ(second.pairingPIN, first.pairingPIN);
    EXPECT_EQ(second.sessionToken, first.sessionToken);
    EXPECT_EQ(second.serverPort, LinkSettings::defaultServerPort);
}

TEST_F(LinkServeOverridesTest, OverridesApplyToTheRunAndAreWrittenOnlyWhenSaved) {
    const auto stored = LinkServeOverrides{}.resolve(store);
    // The designated initialisers name only the overridden fields; the rest keep their defaults,
    // including save set to false.
    const LinkServeOverrides overrides{.port = 61000, .pairingPIN = "123456", .sessionToken = "tok-abcdefgh",
                                       .downloadDirectory = "/tmp/in", .requireAuthentication = false};
    const auto run = overrides.resolve(store);
    EXPECT_EQ(run.serverPort, 61000);
    EXPECT_EQ(run.pairingPIN, "123456");
    EXPECT_EQ(run.sessionToken, "tok-abcdefgh");
    EXPECT_EQ(run.downloadDirectory, "/tmp/in");
    EXPECT_FALSE(run.requireAuthentication);
    // Without save, the store still holds what the first resolve wrote.
    EXPECT_EQ(store.loadStoredSettings(), stored);

    auto saving = overrides;
    saving.save = true;
    // With save, the result is the same run settings, and the store now holds them.
    EXPECT_EQ(saving.resolve(store), run);
    EXPECT_EQ(store.loadStoredSettings(), run);
}

TEST(LinkSettingsFieldsTest, DescribesEveryMemberAndMarksTheSecrets) {
    auto settings = LinkSettings::defaults("123456", "abcdefabcdefabcdefabcdef");
    // Fields come in a fixed order, sixteen in all, with the PIN and the entry after it flagged as
    // secret and every value printed as text.
    const auto fields = LinkSettingsFields::describe(settings);
    ASSERT_EQ(fields.size(), 16u);
    EXPECT_EQ(fields[0].key, "serverPort");
    EXPECT_EQ(fields[0].value, "54420");
    EXPECT_EQ(fields[3].key, "pairingPIN");
    EXPECT_TRUE(fields[3].isSecret);
    EXPECT_TRUE(fields[4].isSecret);
    EXPECT_EQ(fields[8].value, "none");
    EXPECT_EQ(fields[10].value, "0.72");
}

TEST(LinkSettingsFieldsTest, SetsValidValuesAndRejectsTheRestUnchanged) {
    const auto base = LinkSettings::defaults("123456", "abcdefabcdefabcdefabcdef");
    struct Case {
        std::string key, value;
        bool valid;
    };
    // Accepted forms: ports 1 to 65535 with no padding, and booleans only as true or false. A PIN
    // is exactly six digits, with leading zeros kept. A token must be long enough and made of
    // letters, digits and -_.~, and the download path must be absolute. The preset must be an
    // exact raw value, and the display id a non-negative number or none. Frame rate must be 15, 30
    // or 60. Quality is written with a dot and is at most 0.95, and width is at most 2560.
    const std::vector<Case> cases{
        {"serverPort", "61000", true},        {"serverPort", "0", false},          {"serverPort", "65536", false},
        {"serverPort", " 80", false},         {"autoStartServer", "false", true},  {"autoStartServer", "no", false},
        {"pairingPIN", "000123", true},       {"pairingPIN", "12345", false},      {"pairingPIN", "12345a", false},
        {"sessionToken", "abc-DEF_1.2~", true}, {"sessionToken", "short", false},  {"sessionToken", "has space in", false},
        {"downloadDirectory", "/srv/in", true}, {"downloadDirectory", "in", false},
        {"defaultScrcpyPreset", "balanced", true}, {"defaultScrcpyPreset", "Balanced", false},
        {"displayConfig.selectedDisplayID", "3", true}, {"displayConfig.selectedDisplayID", "none", true},
        {"displayConfig.selectedDisplayID", "-1", false}, {"displayConfig.targetFPS", "60", true},
        {"displayConfig.targetFPS", "24", false}, {"displayConfig.jpegQuality", "0.5", true},
        {"displayConfig.jpegQuality", "0,5", false}, {"displayConfig.jpegQuality", "0.96", false},
        {"displayConfig.maxWidth", "2560", true}, {"displayConfig.maxWidth", "4000", false},
        {"displayConfig.showCursor", "false", true}, {"hideDockIcon", "true", true},
    };
    for (const auto& c : cases) {
        auto settings = base;
        if (c.valid) {
            EXPECT_NO_THROW(LinkSettingsFields::set(settings, c.key, c.value)) << c.key << "=" << c.value;
            for (const auto& field : LinkSettingsFields::describe(settings)) {
                if (field.key == c.key) {
                    // describe must echo the value exactly as given, so 000123 stays padded and
                    // 0.5 keeps its form.
                    EXPECT_EQ(field.value, c.value);
                }
            }
        } else {
            EXPECT_THROW(LinkSettingsFields::set(settings, c.key, c.value), LinkSettingsFieldError) << c.key << "=" << c.value;
            // A rejected set must leave every field as it was.
            EXPECT_EQ(settings, base) << c.key;
        }
    }
    // The error message names the key and the allowed values, in each language.
    auto settings = base;
    try {
        LinkSettingsFields::set(settings, "displayConfig.targetFPS", "24");
        FAIL();
    } catch (const LinkSettingsFieldError& error) {
        EXPECT_EQ(error.errorDescription(QuorLanguage::en), "Invalid value for displayConfig.targetFPS: expected 15, 30 or 60.");
        EXPECT_EQ(error.errorDescription(QuorLanguage::tr),
                  "displayConfig.targetFPS için geçersiz değer: beklenen 15, 30 veya 60.");
    }
    try {
        LinkSettingsFields::set(settings, "colour", "red");
        FAIL();
    } catch (const LinkSettingsFieldError& error) {
        EXPECT_EQ(error.kind(), LinkSettingsFieldError::Kind::unknownKey);
        // An unknown key reports its own kind and lists the valid keys, starting with serverPort.
        EXPECT_TRUE(error.errorDescription(QuorLanguage::en).starts_with("Unknown setting \"colour\". Settings: serverPort, "));
    }
}

}  // namespace
}  // namespace corvane
