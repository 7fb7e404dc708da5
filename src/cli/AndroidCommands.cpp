// The Android commands: `corvane devices`, `pair`, `connect`, `wifi`,
// `screenshot`, `key`, `install`, `push`, `pull`, `logcat` and `mirror`, each
// one call of the Android bridge. Errors print the bridge's description on
// one line and exit with status 1. Texts that the phone controls (model,
// serial, state, log lines, adb's messages) are printed with their control
// characters made visible, so a device cannot drive the terminal; --json
// output is left as it is. Transfers draw their progress on standard error
// when it is a terminal; standard output carries only the result.
//
// CORVANE_TOOL_DIRS (folders separated by ":") is searched for adb and scrcpy
// before the usual places; scripts and tests use it to pick their own tools.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandNames.hpp"
#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "cli/DeviceSelection.hpp"
#include "cli/ProgressLine.hpp"
#include "cli/StopSignals.hpp"
#include "core/android/AndroidADBError.hpp"
#include "core/android/AndroidADBService.hpp"
#include "core/android/AndroidLogLineAssembler.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane::cli {
namespace {

// The port that `wifi` asks the USB device to listen on; the help texts of `wifi` and `connect`
// name the same number.
constexpr int kWiFiPort = 5555;
// `push` falls back to this folder when its optional REMOTE word is left empty.
constexpr const char* kDefaultRemoteDirectory = "/sdcard/Download/";

// One place for the options of every AndroidADBService built below, so each command's service is
// set up alike.
AndroidADBServiceOptions serviceOptions() { return androidServiceOptions(); }

// adb's output, line by line, without the progress lines it drew meanwhile.
void printOutput(const std::string& output) {
    // Progress lines are removed before the split, so a transfer's redrawn percentages never reach
    // standard output; each remaining line is escaped because its text comes from adb and the
    // device.
    const std::string result = QuorProgressText::withoutProgressLines(output);
    for (const auto line : text::splitLines(result)) std::cout << text::escapeControlCharacters(line) << "\n";
}

// adb's own complaints in a log stream ("error: device offline", "adb: ..."),
// as opposed to the device's log lines.
bool isToolMessage(std::string_view line) {
    // runLogcat sends lines that match these prefixes to standard error, so standard output
    // carries only the device's own log lines.
    return line.starts_with("error:") || line.starts_with("adb: ") || line.starts_with("- waiting for");
}

// Lines of a child's output, with control characters made visible, on standard error.
std::function<void(std::string_view)> passedToStandardError() {
    // The assembler lives in a shared_ptr captured by the returned lambda, so its state carries
    // over from one chunk to the next; each chunk is fed in, and only the lines that feed returns
    // are printed.
    auto assembler = std::make_shared<AndroidLogLineAssembler>();
    return [assembler](std::string_view chunk) {
        for (const auto& line : assembler->feed(chunk)) std::cerr << text::escapeControlCharacters(line) << "\n";
    };
}

// An absent value and an empty one both show as "-", so no table cell is left blank.
std::string cellOrDash(const std::optional<std::string>& value) {
    return value && !value->empty() ? text::escapeControlCharacters(*value) : "-";
}

// Example: level 80 with a formatted temperature T gives "80% T"; when formattedTemperature gives
// nothing, the cell is "80%".
std::string batteryCell(const AndroidDevice& device) {
    if (!device.battery) return "-";
    std::string cell = std::to_string(device.battery->level) + "%";
    if (const auto temperature = device.battery->formattedTemperature()) cell += " " + *temperature;
    return cell;
}

void printDeviceTable(const std::vector<AndroidDevice>& devices) {
    if (devices.empty()) {
        std::cout << quorText("No Android devices found.", "Android cihaz bulunamadı.") << "\n";
        return;
    }
    // Read once, so the header and the state and transport labels of every row all use the same
    // language.
    const QuorLanguage language = QuorLanguage::current();
    // The first row is the header; printTable gets it together with the device rows, eight cells
    // each, in this column order.
    std::vector<std::vector<std::string>> rows{{
        quorText("Serial", "Seri No", language),
        quorText("State", "Durum", language),
        quorText("Transport", "Bağlantı", language),
        quorText("Name", "Ad", language),
        quorText("Android", "Android", language),
        quorText("Battery", "Pil", language),
        quorText("Screen", "Ekran", language),
        quorText("Wi-Fi IP", "Wi-Fi IP", language),
    }};
    for (const auto& device : devices) {
        // Text fields that come from the device are escaped, with the optional ones going through
        // cellOrDash.
        rows.push_back({text::escapeControlCharacters(device.serial),
                        text::escapeControlCharacters(device.state.localizedLabel(language)),
                        localizedLabel(device.transport, language), text::escapeControlCharacters(device.displayName()),
                        cellOrDash(device.androidVersion), batteryCell(device),
                        device.resolution ? device.resolution->displayString() : "-", cellOrDash(device.wifiIP)});
    }
    printTable(rows);
}

// An old adb (before platform-tools 30) answers `adb pair` with its usage text.
bool cannotPair(std::string_view adbOutput) {
    // Either phrase in the failure text counts as this case; `pair` rethrows any other pairing
    // failure unchanged.
    return text::containsIgnoringCase(adbOutput, "unknown command") ||
           text::containsIgnoringCase(adbOutput, "Android Debug Bridge version");
}

// The device's name for the mirror window, from the plain device list; the serial when it is not listed.
std::string mirrorTitle(const AndroidADBService& service, const std::string& serial) {
    // Any std::exception from the listing is swallowed, so a failed lookup never stops the mirror;
    // if several entries share the serial, the last one's name wins.
    std::string name = serial;
    try {
        for (const auto& device : service.listDevices(false))
            if (device.serial == serial) name = device.displayName();
    } catch (const std::exception&) {
    }
    return "Corvane \u00B7 " + name;
}

// Blocks until Ctrl-C or scrcpy's own exit. It returns 0 after Ctrl-C or a clean exit and 1 for
// any other exit status. presetName goes to ScrcpyPreset::fromRawValue, whose result is
// dereferenced without a check, so it must be a name that fromRawValue knows.
int runMirror(const std::string& serial, const std::string& presetName, bool alwaysOnTop) {
    AndroidADBService service(serviceOptions());
    ScrcpyLaunchOptions options;
    options.windowTitle = mirrorTitle(service, serial);
    options.alwaysOnTop = alwaysOnTop;

    // The child's end wakes the wait for Ctrl-C.
    auto stop = std::make_shared<StopSignals>();
    // Both objects are shared_ptrs captured by the exit callback, so they stay alive as long as it
    // does; the status is atomic because the callback writes it and this thread reads it after the
    // wake.
    auto status = std::make_shared<std::atomic<std::int32_t>>(0);
    // scrcpy's own words (why it could not start, what it does) reach the user on standard error.
    service.launchScrcpy(serial, *ScrcpyPreset::fromRawValue(presetName), options,
                         [stop, status](const std::string&, std::int32_t exitStatus) {
                             *status = exitStatus;
                             // After this wake, stop->wait() does not report Ctrl-C, so the code
                             // below reads the status stored just above.
                             stop->wake();
                         },
                         passedToStandardError());
    // On Ctrl-C, scrcpy is stopped, and waitForWake then holds until its exit callback has run, so
    // the command returns 0 only once scrcpy has ended.
    if (stop->wait()) {
        service.stopScrcpy(serial);
        stop->waitForWake();
        return 0;
    }
    // Example: an exit status of 2 prints "scrcpy ended with status 2." and the command returns 1.
    const std::int32_t ended = *status;
    if (ended != 0) std::cerr << "scrcpy ended with status " + std::to_string(ended) + ".\n";
    return ended == 0 ? 0 : 1;
}

// Follows the log until Ctrl-C (status 0) or until adb ends by itself: with
// its own status, so a stream that fails at once ("error: device offline",
// printed as the stream's line) fails the command.
int runLogcat(const std::string& serial, const std::string& filter) {
    AndroidADBService service(serviceOptions());
    auto stop = std::make_shared<StopSignals>();
    auto status = std::make_shared<std::atomic<std::int32_t>>(0);
    // Lines arrive in batches; standard output is flushed after each batch, so piped output
    // appears while the log is still streaming.
    service.startLogcat(
        serial, filter,
        [](const std::vector<std::string>& lines) {
            for (const auto& line : lines)
                (isToolMessage(line) ? std::cerr : std::cout) << text::escapeControlCharacters(line) << "\n";
            std::cout << std::flush;
        },
        [stop, status](std::int32_t exitStatus) {
            *status = exitStatus;
            stop->wake();
        });
    // As in runMirror: after Ctrl-C the stream is stopped and its end callback awaited, and the
    // command returns 0 whatever adb's status was.
    if (stop->wait()) {
        service.stopLogcat();
        stop->waitForWake();
        return 0;
    }
    const std::int32_t ended = *status;
    // Only a nonzero end is reported, in the current language; for example, status 255 prints "adb
    // logcat ended with status 255." and the command returns 1.
    if (ended == 0) return 0;
    const std::string number = std::to_string(ended);
    std::cerr << quorText("adb logcat ended with status " + number + ".", "adb logcat " + number + " durumuyla bitti.")
              << "\n";
    return 1;
}

}  // namespace

// Adds each Android subcommand to app and hands exitStatus to bindCommand together with that
// command's callback. Options are bound to fields of one Arguments object, and the callbacks
// capture it.
void registerAndroidCommands(CLI::App& app, int& exitStatus) {
    // Several subcommands share these fields: address is used by pair and connect, and json by
    // devices, screenshot and pull.
    struct Arguments {
        std::string address, code, filter, preset = "ultra60fps";
        bool json = false, alwaysOnTop = false;
    };
    // A shared_ptr, because CLI11 keeps references to these fields and the callbacks capture `a`,
    // and both are used after this function returns.
    auto a = std::make_shared<Arguments>();
    // Makes a command's DeviceArguments from its positional words and an optional test that
    // decides whether the first typed word is a serial rather than the first positional.
    const auto device = [](CLI::App* command, std::vector<PositionalWord> words = {},
                           std::function<bool(const std::vector<std::string>&)> firstIsSerial = {}) {
        return std::make_shared<DeviceArguments>(command, std::move(words), "Device serial", std::move(firstIsSerial));
    };

    auto* devices = app.add_subcommand("devices", "List Android devices with state, battery, screen size and Wi-Fi address");
    devices->add_flag("--json", a->json, "Print a JSON array of the device records");
    setExamples(devices, {"corvane devices", "corvane devices --json"});
    bindCommand(devices, exitStatus, [a] {
        // true asks for more than the plain list that mirrorTitle fetches with false; the help
        // promises battery, screen size and Wi-Fi address.
        const auto list = AndroidADBService(serviceOptions()).listDevices(true);
        if (a->json)
            printJSON(nlohmann::json(list));
        else
            printDeviceTable(list);
        return 0;
    });

    auto* pair = app.add_subcommand("pair", "Pair with a phone for wireless debugging (adb pair)");
    pair->add_option("address", a->address, "HOST:PORT shown on the phone's pairing screen")->required();
    pair->add_option("code", a->code, "The six-digit pairing code")->required();
    setExamples(pair, {"corvane pair 192.168.1.42:37123 482913"});
    bindCommand(pair, exitStatus, [a] {
        try {
            printOutput(AndroidADBService(serviceOptions()).pairWireless(a->address, a->code));
        } catch (const AndroidADBError& error) {
            if (cannotPair(error.what()))
                throw CommandLineError::failure("this adb cannot pair; install platform-tools 30 or newer",
                                                "bu adb eşleştiremiyor; platform-tools 30 veya daha yenisini kurun");
            throw;
        }
        return 0;
    });

    auto* connect = app.add_subcommand("connect", "Connect to a phone over Wi-Fi (adb connect; port 5555 by default)");
    connect->add_option("address", a->address, "HOST:PORT (or HOST)")->required();
    setExamples(connect, {"corvane connect 192.168.1.42", "corvane connect 192.168.1.42:41235"});
    bindCommand(connect, exitStatus, [a] {
        printOutput(AndroidADBService(serviceOptions()).connectWireless(a->address));
        return 0;
    });

    auto* wifi = app.add_subcommand("wifi", "Switch a USB device to wireless debugging on port 5555 and connect");
    const auto wifiDevice = device(wifi);
    setExamples(wifi, {"corvane wifi", "corvane wifi -s R5CW30ABCDE"});
    bindCommand(wifi, exitStatus, [wifiDevice] {
        // The reply is printed as one escaped text rather than through printOutput, so no progress
        // lines are removed from it.
        std::cout << text::escapeControlCharacters(
                         AndroidADBService(serviceOptions()).switchUSBToWiFi(wifiDevice->androidSerial(), kWiFiPort))
                  << "\n";
        return 0;
    });

    auto* screenshot = app.add_subcommand("screenshot", "Save a PNG screenshot of the device to the Desktop folder");
    const auto screenshotDevice = device(screenshot);
    screenshot->add_flag("--json", a->json, "Print {\"path\", \"bytes\"} as JSON");
    setExamples(screenshot, {"corvane screenshot", "corvane screenshot -s R5CW30ABCDE --json"});
    bindCommand(screenshot, exitStatus, [a, screenshotDevice] {
        // true asks the service to save the image; savedURL is then read directly, which relies on
        // the path being set whenever true is passed.
        const auto result =
            AndroidADBService(serviceOptions()).captureScreenshot(screenshotDevice->androidSerial(), true);
        if (a->json)
            printJSON({{"path", result.savedURL->string()}, {"bytes", result.byteCount}});
        else
            std::cout << result.savedURL->string() + " (" + std::to_string(result.byteCount) + " bytes)\n";
        return 0;
    });

    std::string keyList;
    // The separator is added only after the first name, so the list has no leading comma; names
    // appear hyphenated, as in "volume-up".
    for (const auto& name : names::keyNames()) keyList += (keyList.empty() ? "" : ", ") + names::hyphenated(name);
    auto* key = app.add_subcommand("key", "Send a hardware key to the device");
    const auto keyDevice = device(key, {{"KEY", "Key name: " + keyList}});
    setExamples(key, {"corvane key home", "corvane key volume-up", "corvane key -s R5CW30ABCDE power"});
    bindCommand(key, exitStatus, [keyDevice] {
        // words()[0] is the KEY positional; names::match accepts the typed, hyphenated form and
        // returns the matching entry of keyNames, which fromRawValue must know because its result
        // is dereferenced.
        const std::string typed = keyDevice->words()[0];
        const auto name = names::match(typed, names::keyNames());
        // An unknown key fails with the full list of key names, hyphenated.
        if (!name) throw unknownName("key", "tuş", typed, names::hyphenated(names::keyNames()));
        AndroidADBService(serviceOptions()).sendHardwareKey(keyDevice->androidSerial(), *AndroidHardwareKey::fromRawValue(*name));
        return 0;
    });

    auto* install = app.add_subcommand("install", "Install (or update) an APK on the device");
    const auto installDevice = device(install, {{"APK", "APK file"}});
    setExamples(install, {"corvane install app-release.apk", "corvane install -s R5CW30ABCDE app-release.apk"});
    bindCommand(install, exitStatus, [installDevice] {
        const auto apk = std::filesystem::absolute(installDevice->words()[0]);
        const auto serial = installDevice->androidSerial();
        std::string output;
        // runWithProgress gets the APK's size for the progress line and a text for a stop; the
        // work lambda gets an output handler and a cancellation token. adb's output is printed
        // only on status 0, so a stopped or failed install prints nothing on standard output.
        const int status = runWithProgress(fileSizeOf(apk), stoppedText(), [&](const auto& onOutput, auto token) {
            output = AndroidADBService(serviceOptions()).installAPK(serial, apk, onOutput, std::move(token));
        });
        if (status == 0) printOutput(output);
        return status;
    });

    // With two words, `push FILE REMOTE` when the first is a local file, else `push SERIAL FILE`.
    auto* push = app.add_subcommand("push", "Copy a file to the device");
    // The second positional is optional (false). The first word is taken as a serial when it is
    // not a regular local file; `push R5CW30ABCDE video.mp4` is one such case. The error_code
    // overload keeps a failed check from throwing.
    const auto pushDevice = device(push, {{"FILE", "Local file"}, {"REMOTE", "Folder on the device (default: /sdcard/Download/)", false}},
                                   [](const std::vector<std::string>& typed) {
                                       std::error_code ec;
                                       return !std::filesystem::is_regular_file(typed[0], ec);
                                   });
    setExamples(push, {"corvane push video.mp4", "corvane push video.mp4 /sdcard/Movies/",
                       "corvane push -s R5CW30ABCDE video.mp4"});
    bindCommand(push, exitStatus, [pushDevice] {
        const auto words = pushDevice->words();
        const std::string remote = words[1].empty() ? kDefaultRemoteDirectory : words[1];
        const auto file = std::filesystem::absolute(words[0]);
        const auto serial = pushDevice->androidSerial();
        std::string output;
        // Same flow as install: the local file's size drives the progress line, and the output is
        // printed only on status 0.
        const int status = runWithProgress(fileSizeOf(file), stoppedText(), [&](const auto& onOutput, auto token) {
            output = AndroidADBService(serviceOptions()).pushFile(serial, file, remote, onOutput, std::move(token));
        });
        if (status == 0) printOutput(output);
        return status;
    });

    // With two words, `pull REMOTE DIR` when the first is a path on the device, else `pull SERIAL REMOTE`.
    auto* pull = app.add_subcommand("pull", "Copy a file from the device; an existing file is never replaced");
    // A first word that does not start with '/' is taken as the serial, so REMOTE must be an
    // absolute path on the device; in `pull R5CW30ABCDE /sdcard/x.jpg` the serial comes first.
    const auto pullDevice = device(pull, {{"REMOTE", "Path on the device"}, {"DIR", "Local folder (default: the current folder)", false}},
                                   [](const std::vector<std::string>& typed) { return !typed[0].starts_with('/'); });
    pull->add_flag("--json", a->json, "Print {\"path\"} as JSON");
    setExamples(pull, {"corvane pull /sdcard/DCIM/Camera/PXL_0001.jpg", "corvane pull /sdcard/Download/report.pdf ~/Documents",
                       "corvane pull -s R5CW30ABCDE /sdcard/Download/report.pdf --json"});
    bindCommand(pull, exitStatus, [a, pullDevice] {
        const auto words = pullDevice->words();
        // With the current folder /tmp, an empty DIR becomes absolute(".") = "/tmp/.", and
        // lexically_normal makes it "/tmp/".
        const auto directory = std::filesystem::absolute(words[1].empty() ? "." : words[1]).lexically_normal();
        const auto serial = pullDevice->androidSerial();
        const AndroidADBService service(serviceOptions());
        // With the size the progress line shows bytes, rate and time left, not only
        // adb's percentage; asked only when the line is drawn.
        const auto size = isTerminal(STDERR_FILENO) ? service.remoteFileSize(serial, words[0]) : std::nullopt;
        std::filesystem::path pulled;
        // The size may be nullopt, either off a terminal or when remoteFileSize finds none; pulled
        // is assigned only when pullFile returns, so it is read only after status 0.
        const int status = runWithProgress(size, stoppedText(), [&](const auto& onOutput, auto token) {
            pulled = service.pullFile(serial, words[0], directory, onOutput, std::move(token));
        });
        if (status != 0) return status;
        if (a->json)
            printJSON({{"path", pulled.string()}});
        else
            std::cout << text::escapeControlCharacters(pulled.string()) << "\n";
        return 0;
    });

    auto* logcat = app.add_subcommand("logcat", "Follow the device log until it ends or Ctrl+C");
    const auto logcatDevice = device(logcat);
    logcat->add_option("--filter", a->filter, "Only this log tag");
    setExamples(logcat, {"corvane logcat", "corvane logcat --filter ActivityManager"});
    bindCommand(logcat, exitStatus, [a, logcatDevice] { return runLogcat(logcatDevice->androidSerial(), a->filter); });

    std::string presetList;
    // The same comma-joined, hyphenated list as for keys, built from the preset names.
    for (const auto& name : names::presetNames()) presetList += (presetList.empty() ? "" : ", ") + names::hyphenated(name);
    auto* mirror = app.add_subcommand("mirror", "Mirror the device's screen with scrcpy until the window closes or Ctrl+C");
    const auto mirrorDevice = device(mirror);
    // The default is shown hyphenated while a->preset keeps the stored name. The transform turns a
    // typed preset into its entry from presetNames and wraps an unknown one in a CLI11
    // ValidationError, so CLI11 reports it as a parse error.
    mirror->add_option("--preset", a->preset, "Mirror preset: " + presetList)
        ->default_str(names::hyphenated(a->preset))
        ->transform([](const std::string& typed) {
            const auto name = names::match(typed, names::presetNames());
            if (!name)
                throw CLI::ValidationError(
                    unknownName("preset", "ön ayar", typed, names::hyphenated(names::presetNames())).errorDescription());
            return *name;
        }, "", "PRESET");
    mirror->add_flag("--always-on-top", a->alwaysOnTop, "Keep the mirror window above other windows");
    setExamples(mirror, {"corvane mirror", "corvane mirror --preset low-latency-wifi", "corvane mirror -s R5CW30ABCDE --always-on-top"});
    bindCommand(mirror, exitStatus, [a, mirrorDevice] {
        return runMirror(mirrorDevice->androidSerial(), a->preset, a->alwaysOnTop);
    });
}

}  // namespace corvane::cli
