/*
 * Checks LinkURLCommand::parse against a table of corvane URLs, along with each command's payload
 * accessors and description strings, the rejection of malformed or oversized input, and which
 * commands need confirmation. Each table row pairs a URL with the expected command, or with
 * nullopt when parse must refuse it. Commands compare by case and payload, so a different tab or
 * serial makes two commands unequal.
 */
#include "core/models/LinkURLCommand.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using Command = LinkURLCommand;

struct URLRow {
    const char* url;
    std::optional<Command> command;
};

// Scheme and host match in any case. An open tab taken from the path is lower-cased, while a tab
// query value keeps its case and wins over the path. For mirror, the path serial wins over the
// serial query. Query keys match in any case and the first match wins, and empty path segments are
// skipped. Serials are trimmed, and an all-blank serial means none. User info, a numeric port and
// a fragment are ignored. Unknown hosts or actions give nullopt.
const URLRow kURLs[] = {
    {"corvane://", Command::open()},
    {"corvane://open", Command::open()},
    {"corvane:", Command::open()},
    {"corvane://open/Settings", Command::open("settings")},
    {"corvane://open?tab=Settings", Command::open("Settings")},
    {"corvane://open/devices?tab=qr", Command::open("qr")},
    {"corvane://open?TAB=display&tab=devices", Command::open("display")},
    {"corvane://open?tab", Command::open()},
    {"corvane://open?tab=%0Asettings", Command::open("\nsettings")},
    {"corvane:///notifications", Command::open("notifications")},
    {"corvane://open//%53creen/", Command::open("screen")},
    {"corvane://pair", Command::pair()},
    {"corvane://PAIR/anything?x=1", Command::pair()},
    {"corvane://mirror", Command::mirror()},
    {"corvane://mirror/R5CT10ABCDE", Command::mirror("R5CT10ABCDE")},
    {"corvane://mirror/192.168.1.20:5555", Command::mirror("192.168.1.20:5555")},
    {"corvane://mirror?serial=emulator-5554", Command::mirror("emulator-5554")},
    {"corvane://mirror?Serial=%20abc%09", Command::mirror("abc")},
    {"corvane://mirror/first?serial=second", Command::mirror("first")},
    {"corvane://mirror?serial=%20%20", Command::mirror()},
    {"corvane://mirror/%C2%A0", Command::mirror()},
    {"corvane://clipboard", Command::clipboardPush()},
    {"corvane://clipboard/push", Command::clipboardPush()},
    {"corvane://clipboard/pull", Command::clipboardPull()},
    {"corvane://clipboard?action=PULL", Command::clipboardPull()},
    {"corvane://clipboard/copy", std::nullopt},
    {"corvane://display", Command::displayToggle()},
    {"corvane://display/toggle", Command::displayToggle()},
    {"corvane://display/start", Command::displayStart()},
    {"corvane://display/on", Command::displayStart()},
    {"corvane://display?action=stop", Command::displayStop()},
    {"CORVANE://DISPLAY/OFF", Command::displayStop()},
    {"corvane://display?action=pause", std::nullopt},
    {"corvane://display/start#fragment", Command::displayStart()},
    {"corvane://user@display:80/start", Command::displayStart()},
    {"corvane://settings", std::nullopt},
    {"https://display/start", std::nullopt},
    {"corvanex://display/start", std::nullopt},
    {"display/start", std::nullopt},
    {"", std::nullopt},
};

TEST(LinkURLCommand, ParsesTheURLTable) {
    for (const auto& row : kURLs) EXPECT_EQ(Command::parse(row.url), row.command) << row.url;
}

TEST(LinkURLCommand, PayloadBelongsToItsCase) {
    // tab() and serial() answer only for the case that carries them and return nullopt for every
    // other case.
    EXPECT_EQ(Command::open("qr").tab(), "qr");
    EXPECT_EQ(Command::open("qr").serial(), std::nullopt);
    EXPECT_EQ(Command::mirror("abc").serial(), "abc");
    EXPECT_EQ(Command::mirror("abc").tab(), std::nullopt);
    EXPECT_NE(Command::open("devices"), Command::open());
    EXPECT_NE(Command::displayStart(), Command::displayStop());
}

TEST(LinkURLCommand, DescriptionNamesTheCaseAndPayload) {
    // A case with a payload prints as name(label: value), with the value quoted, or nil when there
    // is no payload. A case without a payload prints only its name.
    EXPECT_EQ(Command::open().description(), "open(tab: nil)");
    EXPECT_EQ(Command::open("qr").description(), "open(tab: \"qr\")");
    EXPECT_EQ(Command::mirror("R5CT").description(), "mirror(serial: \"R5CT\")");
    EXPECT_EQ(Command::displayStop().description(), "displayStop");
    EXPECT_EQ(Command::clipboardPull().description(), "clipboardPull");
}

// Hostile URLs give no command; none crashes.
TEST(LinkURLCommand, HostileInputGivesNoCommand) {
    // The prefix plus maxURLBytes letters goes past the limit, whereas a URL of exactly
    // maxURLBytes is accepted in LongestAcceptedURLStillParses.
    const std::string huge = "corvane://mirror/" + std::string(Command::maxURLBytes, 'A');
    // The explicit length keeps the embedded NUL and the bytes after it inside the string.
    const std::string binary("corvane://display/st\0rt", 23);
    // Raw non-ASCII bytes are refused, unlike the percent-encoded UTF-8 that is accepted
    // elsewhere.
    const std::string high = "corvane://mirror/\xC3\xA9";
    // The rows cover encoded control characters, escapes that do not form valid UTF-8, broken
    // percent escapes, a raw space, a non-numeric port, an escape in the host, a scheme with a
    // leading digit and an escape in a query key.
    const char* rows[] = {
        "corvane://mirror/%00",           "corvane://mirror/a%1Bb",        "corvane://open/%7F",
        "corvane://mirror?serial=a%00b",
        "corvane://mirror/%FF%FE",        "corvane://mirror/%C3",          "corvane://display/%",
        "corvane://display/%4",           "corvane://display/%zz",         "corvane://mirror/a b",
        "corvane://display:port/start",   "corvane://dis%00play/start",    "1corvane://display",
        "corvane://mirror/%ED%A0%80",     "corvane://clipboard?%00=pull",
    };
    EXPECT_EQ(Command::parse(huge), std::nullopt);
    EXPECT_EQ(Command::parse(binary), std::nullopt);
    EXPECT_EQ(Command::parse(high), std::nullopt);
    for (const char* url : rows) EXPECT_EQ(Command::parse(url), std::nullopt) << url;
}

// A web page can open any link: what shares the screen, starts the server or moves
// clipboard text waits for the person, unless they are at work in Corvane right now.
TEST(LinkURLCommand, SharingCommandsFromLinksNeedConfirmation) {
    struct Row {
        const char* url;
        bool whenIdle;
        bool whenInteracting;
    };
    // Display start and toggle, clipboard push and pull, and pair ask first when the user is idle.
    // Stop, open and mirror do not ask in either state, and none of these rows asks while the user
    // is interacting.
    const Row rows[] = {
        {"corvane://display/start", true, false},  {"corvane://display/on", true, false},
        {"corvane://display", true, false},        {"corvane://display/stop", false, false},
        {"corvane://clipboard", true, false},      {"corvane://clipboard/pull", true, false},
        {"corvane://pair", true, false},           {"corvane://open/settings", false, false},
        {"corvane://", false, false},              {"corvane://mirror/R5CT", false, false},
    };
    for (const auto& row : rows) {
        const auto command = Command::parse(row.url);
        ASSERT_TRUE(command) << row.url;
        EXPECT_EQ(command->needsConfirmation(false), row.whenIdle) << row.url;
        EXPECT_EQ(command->needsConfirmation(true), row.whenInteracting) << row.url;
    }
}

TEST(LinkURLCommand, LongestAcceptedURLStillParses) {
    const std::string prefix = "corvane://mirror/";
    // The serial fills the rest, so the whole URL is exactly maxURLBytes long.
    const std::string serial(Command::maxURLBytes - prefix.size(), 'B');
    EXPECT_EQ(Command::parse(prefix + serial), Command::mirror(serial));
}

TEST(LinkURLCommand, DecodedUTF8SerialKeepsItsCase) {
    // A mirror serial keeps the case of its decoded UTF-8. An open tab from the path is
    // lower-cased by full Unicode rules, so here one decoded character becomes a longer byte
    // sequence.
    EXPECT_EQ(Command::parse("corvane://mirror/%C3%87ihaz"), Command::mirror("\xC3\x87ihaz"));
    EXPECT_EQ(Command::parse("corvane://open/%C4%B0"), Command::open("i\xCC\x87"));
}

}  // namespace
}  // namespace corvane
