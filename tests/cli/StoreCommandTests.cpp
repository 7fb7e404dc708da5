/*
 * Runs the command-line program against a temporary data folder and checks its settings and
 * history subcommands end to end. Each test seeds or reads a LinkStore at the folder the program
 * uses when it is given only the data root. It then runs the program and compares the exit code,
 * stdout, stderr and the files left behind. Exit code 2 marks a refused name or value, and 1 a
 * failure to read or write. startAtLogin is kept as an autostart entry under XDG_CONFIG_HOME
 * rather than in the settings file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli/CorvaneCommand.hpp"
#include "core/store/LinkStore.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using testing::runCorvane;

// Each test gets its own temporary folder, so stores and autostart entries never carry over
// between tests. The store sits two folders below data, which is where the program looks when it
// is handed data as its root and no --data-dir.
class StoreCommandTest : public ::testing::Test {
protected:
    testing::TempDir temp;
    std::filesystem::path data = temp.path() / "data";
    LinkStore store{data / "Halvenor" / "Corvane"};

    // Arguments are taken by value and moved on, so each call site can pass a brace list of string
    // literals.
    QuorProcessResult run(std::vector<std::string> arguments) { return runCorvane(data, std::move(arguments)); }
};

TEST_F(StoreCommandTest, SettingsAreShownWithSecretsMaskedUnlessAsked) {
    // The first argument is the pairing PIN, as the masked pairingPIN line and the absent digits
    // below show.
    auto settings = LinkSettings::defaults("482913", "0123456789abcdef01234567");
    store.saveSettings(settings);
    const auto plain = run({"settings"});
    EXPECT_EQ(plain.exitCode, 0) << plain.stderrString();
    EXPECT_NE(plain.stdoutString().find("serverPort: 54420\n"), std::string::npos);
    // Secrets are masked with six asterisks, and the next check proves the real PIN appears
    // nowhere in the plain listing.
    EXPECT_NE(plain.stdoutString().find("pairingPIN: ******\n"), std::string::npos);
    EXPECT_EQ(plain.stdoutString().find("482913"), std::string::npos);
    EXPECT_EQ(plain.stderrString(), "");

    // The JSON form masks the same way, while nested objects such as displayConfig stay nested
    // with their default values.
    const auto json = nlohmann::json::parse(run({"settings", "--json"}).stdoutString());
    EXPECT_EQ(json["sessionToken"], "******");
    EXPECT_EQ(json["displayConfig"]["targetFPS"], 30);
    const auto secrets = nlohmann::json::parse(run({"settings", "--json", "--show-secrets"}).stdoutString());
    // With --show-secrets the output must equal toJSON exactly, so no field may be added, renamed
    // or left out.
    EXPECT_EQ(secrets, settings.toJSON());
}

TEST_F(StoreCommandTest, SettingsSetValidatesAndWritesThePrivateFile) {
    // Top-level keys are named as they appear, and nested ones by a dot path such as
    // displayConfig.jpegQuality.
    const auto first = run({"settings", "set", "serverPort", "61000"});
    EXPECT_EQ(first.exitCode, 0) << first.stderrString();
    EXPECT_EQ(run({"settings", "set", "displayConfig.jpegQuality", "0.5"}).exitCode, 0);
    const auto stored = store.loadStoredSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->serverPort, 61000);
    EXPECT_EQ(stored->displayConfig.jpegQuality, 0.5);
    struct stat info {};
    ASSERT_EQ(::stat((data / "Halvenor" / "Corvane" / "settings.json").c_str(), &info), 0);
    // Only the permission bits are kept, and they must read 0600: owner read and write, nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // 70000 lies above 65535, so the value is refused with exit code 2 and the message names the
    // allowed range.
    const auto invalid = run({"settings", "set", "serverPort", "70000"});
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_EQ(invalid.stderrString(), "corvane: Invalid value for serverPort: expected a port from 1 to 65535.\n");
    const auto unknown = run({"settings", "set", "colour", "red"});
    EXPECT_EQ(unknown.exitCode, 2);
    // Only the start is compared because the list of known keys goes on after serverPort.
    EXPECT_TRUE(unknown.stderrString().starts_with("corvane: unknown setting \"colour\" (known: serverPort, "))
        << unknown.stderrString();
    const auto mistyped = run({"settings", "set", "serverprot", "61001"});
    EXPECT_EQ(mistyped.exitCode, 2);
    // A close misspelling gets one suggestion instead of the full list of keys.
    EXPECT_EQ(mistyped.stderrString(), "corvane: unknown setting \"serverprot\"; did you mean 'serverPort'?\n");
    // The snapshot taken before the three refused calls must still match, so a refused set never
    // rewrites the file.
    EXPECT_EQ(store.loadStoredSettings(), stored);

    // A preset is named as on the rest of the command line.
    EXPECT_EQ(run({"settings", "set", "defaultScrcpyPreset", "low-latency-wifi"}).exitCode, 0);
    // The kebab-case name low-latency-wifi is stored as the enum value lowLatencyWifi.
    EXPECT_EQ(store.loadSettings().defaultScrcpyPreset, ScrcpyPreset::lowLatencyWifi);
    const auto preset = run({"settings", "set", "defaultScrcpyPreset", "balancd"});
    EXPECT_EQ(preset.exitCode, 2);
    // Preset names get the same near-miss suggestion as setting keys.
    EXPECT_EQ(preset.stderrString(), "corvane: unknown preset \"balancd\"; did you mean 'balanced'?\n");
}

// startAtLogin is the autostart entry, never a member of settings.json.
TEST_F(StoreCommandTest, StartAtLoginWritesAndRemovesTheAutostartEntry) {
    testing::ScopedEnvironment environment;
    // Pointing XDG_CONFIG_HOME into the temporary folder puts the entry under
    // temp/config/autostart.
    environment.set("XDG_CONFIG_HOME", (temp.path() / "config").string());
    const auto entry = temp.path() / "config" / "autostart" / "corvane.desktop";
    const auto shown = [&] { return run({"settings"}).stdoutString(); };
    // The leading newline makes the key match only at the start of a line. With no entry, the
    // value reads false.
    EXPECT_NE(shown().find("\nstartAtLogin: false\n"), std::string::npos);

    const auto on = run({"settings", "set", "startAtLogin", "true"});
    EXPECT_EQ(on.exitCode, 0) << on.stderrString();
    const auto text = files::readAll(entry);
    ASSERT_TRUE(text);
    // The entry is a desktop file, and only its Exec line is checked.
    EXPECT_NE(text->find("\nExec=corvane-studio --tray\n"), std::string::npos);
    EXPECT_NE(shown().find("\nstartAtLogin: true\n"), std::string::npos);
    // This key creates no settings.json, and the JSON listing leaves the key out altogether.
    EXPECT_FALSE(store.loadStoredSettings());
    EXPECT_EQ(run({"settings", "--json"}).stdoutString().find("startAtLogin"), std::string::npos);

    // The person deletes the entry: the setting reads off.
    std::filesystem::remove(entry);
    // Each run is a new process, so the shown value comes from the entry file as it stands at that
    // moment.
    EXPECT_NE(shown().find("\nstartAtLogin: false\n"), std::string::npos);

    EXPECT_EQ(run({"settings", "set", "startAtLogin", "true"}).exitCode, 0);
    EXPECT_EQ(run({"settings", "set", "startAtLogin", "false"}).exitCode, 0);
    // Setting false deletes the entry rather than writing a disabled one.
    EXPECT_FALSE(std::filesystem::exists(entry));
    const auto invalid = run({"settings", "set", "startAtLogin", "yes"});
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_EQ(invalid.stderrString(), "corvane: Invalid value for startAtLogin: expected true or false.\n");
    // A refused value leaves the file system as it was.
    EXPECT_FALSE(std::filesystem::exists(entry));
    const auto mistyped = run({"settings", "set", "startAtLogn", "true"});
    EXPECT_EQ(mistyped.stderrString(), "corvane: unknown setting \"startAtLogn\"; did you mean 'startAtLogin'?\n");

    // A folder that cannot be written: exit 1 and a message naming the entry.
    testing::TempDir other;
    // A plain file named config sits where the folder would go, so the autostart folder cannot be
    // created beneath it.
    other.write("config", "x");
    environment.set("XDG_CONFIG_HOME", (other.path() / "config").string());
    const auto blocked = run({"settings", "set", "startAtLogin", "true"});
    EXPECT_EQ(blocked.exitCode, 1);
    // Exit code 1 marks a failure while writing, unlike 2 for a refused value, and the message
    // gives the full entry path.
    EXPECT_EQ(blocked.stderrString(), "corvane: could not change " + (other.path() / "config/autostart/corvane.desktop").string() + "\n");
}

// --data-dir names the store's folder itself, as `serve --data-dir` does; the shared store stays untouched.
TEST_F(StoreCommandTest, SettingsAndHistoryUseTheDataDirectoryGiven) {
    const auto own = temp.path() / "own";
    const LinkStore ownStore{own};
    // Seeding only the own folder lets each listing show which store it read.
    ownStore.upsertPairedDevice(
        PairedDeviceRecord("lan:tab@10.0.0.9", "Tab", "Android", "10.0.0.9", TimePoint(std::chrono::seconds(1'800'000'000))));
    // The epoch time prints as a UTC ISO 8601 stamp, followed by name, platform, address and
    // identifier, two spaces apart.
    EXPECT_EQ(run({"history", "devices", "--data-dir", own.string()}).stdoutString(),
              "2027-01-15T08:00:00Z  Tab  Android  10.0.0.9  lan:tab@10.0.0.9\n");
    // Without the flag the default store is read, and it holds no devices.
    EXPECT_EQ(run({"history", "devices"}).stdoutString(), "No devices yet.\n");

    // The flag is accepted both before and after the set subcommand. The second run's value,
    // 61003, is the one that stays.
    for (const std::vector<std::string>& set : {std::vector<std::string>{"settings", "--data-dir", own.string(), "set", "serverPort", "61002"},
                                                {"settings", "set", "serverPort", "61003", "--data-dir", own.string()}}) {
        const auto result = run(set);
        EXPECT_EQ(result.exitCode, 0) << result.stderrString();
        // Reading back through the same flag succeeds after each write.
        EXPECT_EQ(run({"settings", "--data-dir", own.string(), "--json"}).exitCode, 0);
    }
    ASSERT_TRUE(ownStore.loadStoredSettings());
    EXPECT_EQ(ownStore.loadStoredSettings()->serverPort, 61003);
    EXPECT_NE(run({"settings", "--data-dir", own.string()}).stdoutString().find("serverPort: 61003\n"), std::string::npos);
    // The default store never gains a settings file from these runs.
    EXPECT_FALSE(store.loadStoredSettings());
}

TEST_F(StoreCommandTest, HistoriesListNewestFirstWithALimitAndAsJSON) {
    const TimePoint base(std::chrono::seconds(1'800'000'000));
    std::vector<MirroredNotification> notifications;
    // The records are saved newest first, at base+3, base+2 and base+1, followed by the crafted
    // entry at base, which is the oldest.
    for (int i = 3; i >= 1; --i) {
        notifications.emplace_back(Uuid::random(), "Bank", "Code " + std::to_string(i), "Your code is 48291" + std::to_string(i),
                                   "Pixel", base + std::chrono::seconds(i));
    }
    notifications.emplace_back(Uuid::random(), "Evil", "line\x1b[2Jbreak\nforged", "", "Pixel", base);
    store.saveNotifications(notifications);

    const auto limited = run({"history", "notifications", "--limit", "2"});
    EXPECT_EQ(limited.exitCode, 0) << limited.stderrString();
    // With --limit 2 only the two newest remain. A code found in the body is echoed in brackets
    // after the text.
    EXPECT_EQ(limited.stdoutString(),
              "2027-01-15T08:00:03Z  Pixel  Bank: Code 3 \u2014 Your code is 482913  [code 482913]\n"
              "2027-01-15T08:00:02Z  Pixel  Bank: Code 2 \u2014 Your code is 482912  [code 482912]\n");
    const auto all = run({"history", "notifications"}).stdoutString();
    // Escape and newline bytes in a title are printed as the text \x1b and \x0a, so one record
    // stays on one terminal line.
    EXPECT_NE(all.find("Evil: line\\x1b[2Jbreak\\x0aforged\n"), std::string::npos) << all;

    // The JSON form takes the same limit, and its single element equals the newest record's own
    // toJSON.
    const auto json = nlohmann::json::parse(run({"history", "notifications", "--json", "--limit", "1"}).stdoutString());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0], notifications[0].toJSON());

    store.upsertPairedDevice(PairedDeviceRecord("lan:pixel@10.0.0.5", "Pixel", "Android", "10.0.0.5", base));
    EXPECT_EQ(run({"history", "devices"}).stdoutString(),
              "2027-01-15T08:00:00Z  Pixel  Android  10.0.0.5  lan:pixel@10.0.0.5\n");
    // Empty histories print a sentence in text form and an empty array in JSON form.
    EXPECT_EQ(run({"history", "transfers"}).stdoutString(), "No transfers yet.\n");
    EXPECT_EQ(run({"history", "clipboard", "--json"}).stdoutString(), "[]\n");
    // An unknown history kind fails, and so does a limit of zero.
    EXPECT_NE(run({"history", "calls"}).exitCode, 0);
    EXPECT_NE(run({"history", "devices", "--limit", "0"}).exitCode, 0);
}

// A FIFO in place of a history blocked `corvane history` for good; a huge one took seconds and hundreds of MB.
TEST_F(StoreCommandTest, HistoriesThatCannotBeReadAreNamedAndMovedAside) {
    const auto folder = data / "Halvenor" / "Corvane";
    std::filesystem::create_directories(folder);
    // The FIFO has no writer, so opening it for reading would block. The expected message says it
    // was refused as not a regular file.
    ASSERT_EQ(::mkfifo((folder / "notifications.json").c_str(), 0600), 0);
    testing::writeFile(folder / "transfers.json", "");
    // 300 << 20 is 300 MiB, well over the 4 MiB cap named in the expected message.
    std::filesystem::resize_file(folder / "transfers.json", 300 << 20);
    struct Case {
        const char* kind;
        std::string expected;
    };
    for (const auto& [kind, expected] :
         std::vector<Case>{{"notifications", "corvane: notifications.json could not be read and was started anew "
                                             "(not a regular file); the old file is kept as "},
                           {"transfers", "corvane: transfers.json could not be read and was started anew (larger than "
                                         "4 MiB); the old file is kept as "}}) {
        const auto result = run({"history", kind});
        EXPECT_EQ(result.exitCode, 1) << kind;
        // Only the start is checked because the message ends with the name of the moved-aside
        // file.
        EXPECT_TRUE(result.stderrString().starts_with(expected)) << result.stderrString();
        // Told once: the next run finds no file.
        const auto again = run({"history", kind});
        EXPECT_EQ(again.exitCode, 0) << again.stderrString();
    }
}

TEST_F(StoreCommandTest, AShortenedClipboardTextSaysSo) {
    // The text is 100,000 bytes, longer than maxClipboardTextBytes, so the store keeps a shortened
    // copy along with the full length.
    store.saveClipboardHistory({ClipboardSyncEntry(Uuid::random(), std::string(100'000, 'a'), "Pixel",
                                                   ClipboardDirection::phoneToMac, std::string(64, 'b'),
                                                   TimePoint(std::chrono::seconds(1'800'000'000)))});
    const auto listed = run({"history", "clipboard"}).stdoutString();
    // The listing ends the shortened text with an ellipsis and gives the full size in the shared
    // byte format, so the test builds that part with the same formatter.
    EXPECT_TRUE(listed.ends_with("a\u2026  [shortened, " + QuorByteFormatter::format(100'000) + " in full]\n"))
        << listed.substr(listed.size() - 60);
    const auto json = nlohmann::json::parse(run({"history", "clipboard", "--json"}).stdoutString());
    EXPECT_EQ(json[0]["fullTextBytes"], 100'000);
    // The JSON carries the full byte count separately, while the text itself is cut to exactly the
    // limit.
    EXPECT_EQ(json[0]["text"].get<std::string>().size(), LinkStore::maxClipboardTextBytes);
}

}  // namespace
}  // namespace corvane
