#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AndroidFakeTools.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/process/QuorProcessRunner.hpp"

using namespace corvane;
using namespace corvane::testing;

namespace {

#ifdef CORVANE_CLI_PATH
constexpr const char* kCLI = CORVANE_CLI_PATH;
#else
constexpr const char* kCLI = nullptr;
#endif

class AndroidCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (kCLI == nullptr) GTEST_SKIP() << "built without the command line";
    }

    QuorProcessResult corvane(std::vector<std::string> arguments, const std::string& language = "en") {
        QuorProcessRequest request;
        request.executable = kCLI;
        request.arguments = std::move(arguments);
        request.environment = std::map<std::string, std::string>{
            {"CORVANE_TOOL_DIRS", fake.tools().string()}, {"LANGUAGE", language}, {"LC_ALL", "C.UTF-8"}};
        return QuorProcessRunner::run(request);
    }

    FakeAndroidTools fake;
};

}  // namespace

TEST_F(AndroidCommandLine, DevicesAsJSONAndAsATable) {
    fake.answer({"devices", "-l"}, captured("devices-l-windows.txt"));
    fake.answer({"-s", "R5CW30ABCDE", "shell", "getprop", "ro.product.manufacturer"}, "samsung\n");
    fake.answer({"-s", "R5CW30ABCDE", "shell", "getprop", "ro.product.model"}, "SM-S918B\n");
    fake.answer({"-s", "R5CW30ABCDE", "shell", "dumpsys", "battery"}, captured("battery-samsung-s23.txt"));

    const auto json = corvane({"devices", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.stderrString();
    const auto list = nlohmann::json::parse(json.stdoutBytes);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]["serial"], "R5CW30ABCDE");
    EXPECT_EQ(list[0]["battery"]["level"], 85);
    EXPECT_EQ(list[4]["state"], nlohmann::json::parse(R"({"unauthorized":{}})"));
    EXPECT_TRUE(isodate::parse(list[0]["lastSeen"].get<std::string>()).has_value());

    const auto table = corvane({"devices"});
    ASSERT_EQ(table.exitCode, 0);
    const auto lines = text::splitLines(table.stdoutBytes);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with("Serial"));
    EXPECT_NE(lines[1].find("Samsung SM-S918B"), std::string_view::npos);
    EXPECT_NE(lines[1].find("85% 28.5\u00B0C"), std::string_view::npos);
    EXPECT_NE(lines[5].find("Unauthorized (Allow USB Debugging)"), std::string_view::npos);
}

TEST_F(AndroidCommandLine, ErrorsTakeOneLineAndFailTheCommand) {
    const auto bad = corvane({"connect", "192.168.1.42:70000"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.stderrString(), "Invalid IP:Port address '192.168.1.42:70000'. Example: 192.168.1.42:5555\n");
    EXPECT_TRUE(fake.adbCalls().empty());

    const auto turkish = corvane({"pair", "192.168.1.42", "123456"}, "tr");
    EXPECT_EQ(turkish.stderrString(), "Geçersiz IP:Port adresi '192.168.1.42'. Örnek: 192.168.1.42:5555\n");

    fake.answer({"-s", "S", "install", "-r"}, "Performing Streamed Install\n", 1, captured("install-failure.txt"));
    const auto install = corvane({"install", "S", "app.apk"});
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_EQ(std::count(install.stderrBytes.begin(), install.stderrBytes.end(), '\n'), 1);
    EXPECT_TRUE(install.stderrString().starts_with("Performing Streamed Install adb: failed to install"));
}

TEST_F(AndroidCommandLine, KeysAndPresetsAreCheckedByName) {
    fake.answer({"-s", "S", "shell", "input", "keyevent"}, "");
    EXPECT_EQ(corvane({"key", "S", "volumeUp"}).exitCode, 0);
    EXPECT_NE(corvane({"key", "S", "volumeup"}).exitCode, 0);
    EXPECT_NE(corvane({"mirror", "S", "--preset", "Balanced"}).exitCode, 0);
    EXPECT_EQ(fake.adbCalls(), (std::vector<std::vector<std::string>>{{"-s", "S", "shell", "input", "keyevent", "24"}}));
}

TEST_F(AndroidCommandLine, MirrorWaitsForTheWindowAndReportsItsEnd) {
    fake.answer({"devices", "-l"}, "List of devices attached\nS device model:Pixel_8\n");
    fake.environment().set("FAKE_SCRCPY_MODE", "exit:4");
    const auto result = corvane({"mirror", "S", "--preset", "lowLatencyWifi", "--always-on-top"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.stderrString(), "scrcpy ended with status 4.\n");
    const auto launches = fake.mirrorArguments();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], (std::vector<std::string>{"-s", "S", "--max-fps", "45", "--video-bit-rate", "4M",
                                                     "--max-size", "1080", "--video-buffer", "0", "--audio-buffer",
                                                     "30", "--always-on-top", "--window-title", "Corvane \u00B7 Pixel 8"}));
}

TEST_F(AndroidCommandLine, LogcatPrintsWholeLinesUntilTheStreamEnds) {
    fake.script({"-s", "S", "logcat"}, "printf 'one\\ntw'; sleep 0.1; printf 'o\\nthree'\n");
    const auto result = corvane({"logcat", "S", "--filter", "Corvane"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutString(), "one\ntwo\nthree\n");
    EXPECT_EQ(fake.adbCalls().at(0),
              (std::vector<std::string>{"-s", "S", "logcat", "-v", "time", "-T", "60", "-s", "Corvane"}));
}

TEST_F(AndroidCommandLine, PullPrintsWhereTheFileWent) {
    fake.script({"-s", "S", "pull"}, "printf data > \"$5\"\n");
    const auto folder = fake.root() / "pulled";
    const auto first = corvane({"pull", "S", "/sdcard/Download/report.pdf", folder.string()});
    const auto second = corvane({"pull", "S", "/sdcard/Download/report.pdf", folder.string()});
    EXPECT_EQ(first.stdoutString(), (folder / "report.pdf").string() + "\n");
    EXPECT_EQ(second.stdoutString(), (folder / "report (1).pdf").string() + "\n");
}
