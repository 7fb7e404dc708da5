// Which device a command acts on: -s, the serial as the first word, ANDROID_SERIAL, the only device.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CommandLineHarness.hpp"
#include "cli/CommandSupport.hpp"
#include "cli/DeviceSelection.hpp"

namespace corvane::testing {
namespace {

using cli::CommandLineError;
using cli::PositionalWord;

// Checks how typed words are split into an optional serial and the command's named words, using
// the word count and, when the count is ambiguous, a rule about the first word.
TEST(DeviceSelectionTest, WordsSplitByCountAndByTheCommandsRule) {
    const std::vector<PositionalWord> key{{"KEY", "", true}};
    const std::vector<PositionalWord> pull{{"REMOTE", "", true}, {"DIR", "", false}};
    // A first word starting with '/' is a phone path, not a serial.
    const auto firstIsSerial = [](const std::vector<std::string>& typed) { return !typed[0].starts_with('/'); };
    struct Case {
        std::vector<std::string> typed;
        const std::vector<PositionalWord>* words;
        std::optional<std::string> serial;
        std::vector<std::string> rest;
    };
    // One extra word beyond the command's words is the serial; with pull, two words fit either
    // way, so the rule decides; a missing optional DIR becomes an empty string.
    const std::vector<Case> cases{
        {{"home"}, &key, std::nullopt, {"home"}},
        {{"S", "home"}, &key, "S", {"home"}},
        {{"/sdcard/a"}, &pull, std::nullopt, {"/sdcard/a", ""}},
        {{"/sdcard/a", "out"}, &pull, std::nullopt, {"/sdcard/a", "out"}},
        {{"S", "/sdcard/a"}, &pull, "S", {"/sdcard/a", ""}},
        {{"S", "/sdcard/a", "out"}, &pull, "S", {"/sdcard/a", "out"}},
    };
    for (const auto& c : cases) {
        const auto split = cli::splitDeviceWords(c.typed, *c.words, firstIsSerial);
        EXPECT_EQ(split.serial, c.serial) << c.typed.front();
        EXPECT_EQ(split.words, c.rest) << c.typed.front();
    }
    // With no typed words the required KEY is missing, which must throw a usage error with status
    // kExitUsage.
    try {
        cli::splitDeviceWords({}, key);
        FAIL() << "a missing word is a usage error";
    } catch (const CommandLineError& error) {
        EXPECT_EQ(error.status(), cli::kExitUsage);
        EXPECT_EQ(error.errorDescription(QuorLanguage::en), "KEY is required (see --help)");
    }
}

// The order is the -s option, then the serial word, then the environment serial, then the only
// ready device; adb is listed only as the last resort.
TEST(DeviceSelectionTest, ChoosesTypedThenEnvironmentThenTheOnlyDevice) {
    int listed = 0;
    // Builds a device lister that counts its calls in listed; serials is captured by value so each
    // lister keeps its own list.
    const auto devices = [&](std::vector<std::string> serials) {
        return [&listed, serials] {
            ++listed;
            return serials;
        };
    };
    EXPECT_EQ(cli::chooseSerial("A", std::nullopt, "E", devices({"X", "Y"})), "A");
    EXPECT_EQ(cli::chooseSerial(std::nullopt, "B", "E", devices({})), "B");
    // The option and the word may both be given when they agree; disagreement at the end is status
    // 2.
    EXPECT_EQ(cli::chooseSerial("B", "B", std::nullopt, devices({})), "B");
    EXPECT_EQ(cli::chooseSerial(std::nullopt, std::nullopt, "E", devices({"X", "Y"})), "E");
    EXPECT_EQ(listed, 0);  // adb is asked only when nothing was chosen
    // With exactly one device and nothing else chosen, that device is used.
    EXPECT_EQ(cli::chooseSerial(std::nullopt, std::nullopt, std::nullopt, devices({"X"})), "X");
    // Returns the thrown status and English message, or (0, "") when chooseSerial succeeded.
    const auto failure = [&](const std::optional<std::string>& option, const std::optional<std::string>& word,
                             std::vector<std::string> ready) {
        try {
            cli::chooseSerial(option, word, std::nullopt, devices(std::move(ready)));
        } catch (const CommandLineError& error) {
            return std::make_pair(error.status(), error.errorDescription(QuorLanguage::en));
        }
        return std::make_pair(0, std::string());
    };
    // Several devices without a choice is a usage error (2) naming the count; none at all is a
    // runtime failure (1).
    EXPECT_EQ(failure(std::nullopt, std::nullopt, {"X", "Y", "Z"}),
              std::make_pair(2, std::string("3 devices are connected; choose one with -s (see corvane devices)")));
    EXPECT_EQ(failure(std::nullopt, std::nullopt, {}),
              std::make_pair(1, std::string("no device is connected (see corvane devices)")));
    EXPECT_EQ(failure("A", "B", {}).first, 2);
}

// A prefix of "android-" or "ios-" decides the platform and is stripped, even when the command
// does not allow that platform.
TEST(DeviceSelectionTest, PhoneIdsNameTheirPlatform) {
    const std::vector<MobilePlatform> either{MobilePlatform::ios, MobilePlatform::android};
    const std::vector<MobilePlatform> android{MobilePlatform::android}, iPhone{MobilePlatform::ios};
    const std::string classic(40, 'a');
    const struct {
        std::string id;
        const std::vector<MobilePlatform>* platforms;
        MobilePlatform platform;
        std::string identifier;
    } cases[] = {
        {"android-R5CT30", &either, MobilePlatform::android, "R5CT30"},
        {"ios-R5CT30", &android, MobilePlatform::ios, "R5CT30"},  // the prefix wins; the command then refuses it
        {"00008110-001A2B3C4D5E802E", &either, MobilePlatform::ios, "00008110-001A2B3C4D5E802E"},
        {classic, &either, MobilePlatform::ios, classic},
        {"R5CT30", &either, MobilePlatform::android, "R5CT30"},
        {"R5CT30", &iPhone, MobilePlatform::ios, "R5CT30"},  // a bare id belongs to the command's one platform
        {"00008110-001A2B3C4D5E802E", &android, MobilePlatform::android, "00008110-001A2B3C4D5E802E"},
    };
    for (const auto& c : cases) {
        const auto reference = cli::phoneReference(c.id, *c.platforms);
        EXPECT_EQ(reference.platform, c.platform) << c.id;
        EXPECT_EQ(reference.identifier, c.identifier) << c.id;
    }
}

// The serial each run of `corvane key ... home` sent the key to.
class DeviceSelectionCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every adb call starting with -s succeeds with empty output, so the tests see only which
        // serial was picked.
        fakes.answer({"-s"}, "");  // any device takes the key
    }
    // Collects the serial after -s from every recorded adb call in order, whatever the command
    // was.
    std::vector<std::string> keyTargets() const {
        std::vector<std::string> serials;
        for (const auto& call : fakes.adbCalls())
            if (call.size() > 2 && call[0] == "-s") serials.push_back(call[1]);
        return serials;
    }
    CommandLineFakes fakes;
};

TEST_F(DeviceSelectionCommandTest, OneReadyDeviceNeedsNoSerial) {
    // An unauthorized phone is not ready: one device remains.
    fakes.answer({"devices", "-l"}, "List of devices attached\nR5CW30ABCDE device usb:1 model:Pixel_8\n"
                                    "0A1B2C unauthorized usb:2\n");
    const auto result = fakes.corvane({"key", "home"});
    EXPECT_EQ(result.exitCode, 0) << result.stderrString();
    EXPECT_EQ(keyTargets(), std::vector<std::string>{"R5CW30ABCDE"});

    const std::string png = [] {
        // A real screencap PNG from the source tree, served as the exact bytes for the screenshot
        // call.
        std::ifstream in(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/core/android/captured/screencap.png",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    fakes.answer({"-s", "R5CW30ABCDE", "exec-out", "screencap", "-p"}, png);
    const auto screenshot = fakes.corvane({"screenshot", "--json"});
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.stderrString();
    const auto json = nlohmann::json::parse(screenshot.stdoutString());
    // The JSON report's byte count matches the PNG and its path names a file that exists.
    EXPECT_EQ(json["bytes"], png.size());
    EXPECT_TRUE(std::filesystem::exists(json["path"].get<std::string>()));
}

TEST_F(DeviceSelectionCommandTest, SeveralDevicesNeedAChoice) {
    // Three ready devices and no choice: status 2, and no key is sent.
    fakes.listDevices({"A", "B", "C"});
    const auto result = fakes.corvane({"key", "home"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.stderrString(), "corvane: 3 devices are connected; choose one with -s (see corvane devices)\n");
    EXPECT_TRUE(keyTargets().empty());

    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string target;
    };
    // Each case adds exactly one -s call; the typed option beats ANDROID_SERIAL, and
    // ANDROID_SERIAL beats listing devices.
    const std::vector<Case> cases{
        {{"key", "-s", "B", "home"}, {}, "B"},
        {{"key", "--serial", "C", "home"}, {}, "C"},
        {{"key", "C", "home"}, {}, "C"},  // the serial as the first word, as before
        {{"key", "home"}, {{"ANDROID_SERIAL", "B"}}, "B"},
        {{"key", "-s", "A", "home"}, {{"ANDROID_SERIAL", "B"}}, "A"},
    };
    for (const auto& c : cases) {
        const auto before = keyTargets().size();
        const auto run = fakes.corvane(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, 0) << c.arguments[1] << run.stderrString();
        ASSERT_EQ(keyTargets().size(), before + 1);
        EXPECT_EQ(keyTargets().back(), c.target) << c.arguments[1];
    }
    // Both -s A and a serial word B that disagree is a usage error.
    EXPECT_EQ(fakes.corvane({"key", "-s", "A", "B", "home"}).exitCode, 2);
}

TEST_F(DeviceSelectionCommandTest, PullTellsAPhonePathFromASerial) {
    fakes.listDevices({"ONLY"});
    // Any -s call writes "data" into the fifth argument the fake gets, standing in for the pulled
    // file.
    fakes.script({"-s"}, "printf data > \"$5\"\n");
    const auto folder = fakes.root() / "pulled";
    // The first word starts with '/', so it is the remote path and the only device ONLY is used.
    const auto bare = fakes.corvane({"pull", "/sdcard/Download/a.txt", folder.string(), "--json"});
    ASSERT_EQ(bare.exitCode, 0) << bare.stderrString();
    EXPECT_EQ(nlohmann::json::parse(bare.stdoutString())["path"], (folder / "a.txt").string());
    // OTHER is taken as the serial; a.txt already exists, so the second pull is written as "a
    // (1).txt" and printed alone without --json.
    const auto typed = fakes.corvane({"pull", "OTHER", "/sdcard/Download/a.txt", folder.string()});
    ASSERT_EQ(typed.exitCode, 0) << typed.stderrString();
    EXPECT_EQ(typed.stdoutString(), (folder / "a (1).txt").string() + "\n");
    // Both pulls are recorded in order, first on the listed device and then on the typed one.
    EXPECT_EQ(keyTargets(), (std::vector<std::string>{"ONLY", "OTHER"}));
}

}  // namespace
}  // namespace corvane::testing
