/*
 * Fixes the JSON form of command envelopes and how the Exec line of a desktop entry is parsed.
 * kValid is a complete envelope whose encoding must match byte for byte, so key order and
 * formatting are part of the contract. The rejection table changes one piece of kValid per row, so
 * each row tests a single rule that decode enforces. The desktop-entry table maps entry texts to
 * argument vectors, with nullopt where no command can be read.
 */
#include <gtest/gtest.h>

#include "kit/suite/QuorDesktopEntry.hpp"
#include "kit/suite/QuorSuiteCommandEnvelope.hpp"

namespace corvane {
namespace {

const std::string kValid =
    R"({"id":"0F8C2A3E-1B2C-4D5E-8F90-A1B2C3D4E5F6","timestamp":"2026-03-01T09:15:42Z","sourceApp":"Corvane",)"
    R"("targetApp":"Corvane","kind":"linkConnectDevice","targetPID":4242,"targetName":"adb","payload":"192.168.1.20:5555"})";

// encode writes keys in a fixed order and leaves absent optional members out; it does not write
// them as null.
TEST(QuorSuiteCommandEnvelopeTest, EncodesKeysInTableOrderAndLeavesAbsentValuesOut) {
    auto envelope = QuorSuiteCommandEnvelope::decode(kValid);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->encode(), kValid);
    envelope->targetPID.reset();
    envelope->targetName.reset();
    envelope->payload.reset();
    EXPECT_EQ(envelope->encode(),
              R"({"id":"0F8C2A3E-1B2C-4D5E-8F90-A1B2C3D4E5F6","timestamp":"2026-03-01T09:15:42Z","sourceApp":"Corvane",)"
              R"("targetApp":"Corvane","kind":"linkConnectDevice"})");
}

TEST(QuorSuiteCommandEnvelopeTest, MadeEnvelopesRoundTrip) {
    const auto envelope = QuorSuiteCommandEnvelope::make(QuorSuiteCommandKind::linkConnectDevice(),
                                                         QuorSuiteApp::corvane(), QuorSuiteApp::corvane(),
                                                         std::nullopt, std::nullopt, "10.0.0.2:5555");
    // 36 characters is the length of a hyphenated UUID in text form.
    EXPECT_EQ(envelope.id.size(), 36u);
    // Equality after decoding shows that no field, the timestamp included, changes on the way
    // through encode and decode.
    EXPECT_EQ(QuorSuiteCommandEnvelope::decode(envelope.encode()), envelope);
}

TEST(QuorSuiteCommandEnvelopeTest, RejectsWhatIsNotACommand) {
    // Replaces only the first occurrence of from, so each row changes exactly one spot in kValid.
    auto replaced = [](std::string from, std::string to) {
        std::string text = kValid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Together the rows show that decode requires these: app names that match exactly, case
    // included; a known kind; a UTC timestamp in whole seconds ending in Z; an id given as a
    // string; an integer PID that fits in 32 bits, which 4294967296 does not; a string payload; a
    // complete top-level object; a payload of limited size; and valid UTF-8.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"unknown source", replaced("\"sourceApp\":\"Corvane\"", "\"sourceApp\":\"Nowhere\"")},
        {"raw value in other case", replaced("\"targetApp\":\"Corvane\"", "\"targetApp\":\"corvane\"")},
        {"unknown kind", replaced("linkConnectDevice", "formatDisk")},
        {"fractional date", replaced("09:15:42Z", "09:15:42.5Z")},
        {"local date", replaced("09:15:42Z", "09:15:42+01:00")},
        {"missing id", replaced("\"id\":\"0F8C2A3E-1B2C-4D5E-8F90-A1B2C3D4E5F6\",", "")},
        {"numeric id", replaced("\"0F8C2A3E-1B2C-4D5E-8F90-A1B2C3D4E5F6\"", "7")},
        {"pid as text", replaced("4242", "\"4242\"")},
        {"pid beyond 32 bits", replaced("4242", "4294967296")},
        {"pid as fraction", replaced("4242", "42.5")},
        {"payload as number", replaced("\"192.168.1.20:5555\"", "5")},
        {"array", "[" + kValid + "]"},
        {"cut short", kValid.substr(0, kValid.size() - 2)},
        {"huge payload", replaced("192.168.1.20:5555", std::string(70'000, 'x'))},
        {"invalid UTF-8", replaced("adb", "\xC3\x28")},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(QuorSuiteCommandEnvelope::decode(text)) << name;
}

// A JSON null in an optional member decodes as absent, and the other members are still read.
TEST(QuorSuiteCommandEnvelopeTest, NullOptionalMembersReadAsAbsent) {
    std::string text = kValid;
    text.replace(text.find("4242"), 4, "null");
    const auto envelope = QuorSuiteCommandEnvelope::decode(text);
    ASSERT_TRUE(envelope);
    EXPECT_FALSE(envelope->targetPID);
    EXPECT_EQ(envelope->payload, "192.168.1.20:5555");
}

// Field codes such as %U and %f are dropped, which leaves "--file=". %% becomes %. Quotes keep
// spaces inside one argument, and backslashes escape quotes inside them. Spaces around = are
// allowed. Only the [Desktop Entry] group counts. A missing Exec line or an unbalanced quote gives
// nullopt.
TEST(QuorDesktopEntryTest, ExecCommandLines) {
    using Args = std::vector<std::string>;
    const std::vector<std::pair<std::string, std::optional<Args>>> cases{
        {"[Desktop Entry]\nName=Corvane\nExec=corvane-desktop %U\n", Args{"corvane-desktop"}},
        {"[Desktop Entry]\nExec = \"/opt/Cor vane/bin/app\" --file=%f 100%%\n", Args{"/opt/Cor vane/bin/app", "--file=", "100%"}},
        {"[Desktop Entry]\nExec=app \"say \\\"hi\\\"\"\n", Args{"app", "say \"hi\""}},
        {"[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=main\n", Args{"main"}},
        {"[Desktop Entry]\nName=No command\n", std::nullopt},
        {"[Desktop Entry]\nExec=app \"unbalanced\n", std::nullopt},
    };
    for (const auto& [entry, expected] : cases) EXPECT_EQ(QuorDesktopEntry::execCommand(entry), expected) << entry;
}

}  // namespace
}  // namespace corvane
