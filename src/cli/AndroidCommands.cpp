// The Android commands: `corvane devices`, `pair`, `connect`, `wifi`,
// `screenshot`, `key`, `install`, `push`, `pull`, `logcat` and `mirror`, each
// one call of the Android bridge. Errors print the bridge's description on
// one line and exit with status 1. Texts that the phone controls (model,
// serial, state, log lines, adb's messages) are printed with their control
// characters made visible, so a device cannot drive the terminal; --json
// output is left as it is.
//
// CORVANE_TOOL_DIRS (folders separated by ":") is searched for adb and scrcpy
// before the usual places; scripts and tests use it to pick their own tools.

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "core/android/AndroidADBService.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane::cli {
namespace {

constexpr int kWiFiPort = 5555;
constexpr const char* kDefaultRemoteDirectory = "/sdcard/Download/";

AndroidADBServiceOptions serviceOptions() {
    AndroidADBServiceOptions options;
    for (auto& dir : toolDirectoriesFromEnvironment()) options.leadingSearchDirectories.emplace_back(std::move(dir));
    return options;
}

// adb's output, line by line.
void printOutput(const std::string& output) {
    for (const auto line : text::splitLines(output)) std::cout << text::escapeControlCharacters(line) << "\n";
}

// Waits for Ctrl-C (or SIGTERM) or for the end of a child. The signals are
// blocked in this process only; the bridge starts its children with none blocked.
class StopWaiter {
public:
    StopWaiter() {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
        doneFd_ = ::eventfd(0, EFD_CLOEXEC);
    }
    ~StopWaiter() {
        ::close(signalFd_);
        ::close(doneFd_);
    }
    StopWaiter(const StopWaiter&) = delete;
    StopWaiter& operator=(const StopWaiter&) = delete;

    // From any thread.
    void notifyDone() {
        const std::uint64_t one = 1;
        (void)!::write(doneFd_, &one, sizeof one);
    }
    // True when a signal ended the wait.
    bool waitForSignalOrDone() {
        pollfd entries[2] = {{signalFd_, POLLIN, 0}, {doneFd_, POLLIN, 0}};
        while (::poll(entries, 2, -1) < 0 && errno == EINTR) {
        }
        return entries[0].revents != 0;
    }
    void waitForDone() {
        pollfd entry{doneFd_, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }

private:
    int signalFd_ = -1;
    int doneFd_ = -1;
};

std::string cellOrDash(const std::optional<std::string>& value) {
    return value && !value->empty() ? text::escapeControlCharacters(*value) : "-";
}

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
    const QuorLanguage language = QuorLanguage::current();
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
        rows.push_back({text::escapeControlCharacters(device.serial),
                        text::escapeControlCharacters(device.state.localizedLabel(language)),
                        localizedLabel(device.transport, language), text::escapeControlCharacters(device.displayName()),
                        cellOrDash(device.androidVersion), batteryCell(device),
                        device.resolution ? device.resolution->displayString() : "-", cellOrDash(device.wifiIP)});
    }
    printTable(rows);
}

std::vector<std::string> keyNames() {
    std::vector<std::string> names;
    for (const auto key : AndroidHardwareKey::allCases) names.emplace_back(AndroidHardwareKey(key).rawValue());
    return names;
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const auto preset : ScrcpyPreset::allCases) names.emplace_back(ScrcpyPreset(preset).rawValue());
    return names;
}

// The device's name for the mirror window, from the plain device list; the serial when it is not listed.
std::string mirrorTitle(const AndroidADBService& service, const std::string& serial) {
    std::string name = serial;
    try {
        for (const auto& device : service.listDevices(false))
            if (device.serial == serial) name = device.displayName();
    } catch (const std::exception&) {
    }
    return "Corvane \u00B7 " + name;
}

int runMirror(const std::string& serial, const std::string& presetName, bool alwaysOnTop) {
    AndroidADBService service(serviceOptions());
    ScrcpyLaunchOptions options;
    options.windowTitle = mirrorTitle(service, serial);
    options.alwaysOnTop = alwaysOnTop;

    auto waiter = std::make_shared<StopWaiter>();
    auto status = std::make_shared<std::atomic<std::int32_t>>(0);
    service.launchScrcpy(serial, *ScrcpyPreset::fromRawValue(presetName), options,
                         [waiter, status](const std::string&, std::int32_t exitStatus) {
                             *status = exitStatus;
                             waiter->notifyDone();
                         });
    if (waiter->waitForSignalOrDone()) {
        service.stopScrcpy(serial);
        waiter->waitForDone();
        return 0;
    }
    const std::int32_t ended = *status;
    if (ended != 0) std::cerr << "scrcpy ended with status " + std::to_string(ended) + ".\n";
    return ended == 0 ? 0 : 1;
}

// Follows the log until Ctrl-C (status 0) or until adb ends by itself: with
// its own status, so a stream that fails at once ("error: device offline",
// printed as the stream's line) fails the command.
int runLogcat(const std::string& serial, const std::string& filter) {
    AndroidADBService service(serviceOptions());
    auto waiter = std::make_shared<StopWaiter>();
    auto status = std::make_shared<std::atomic<std::int32_t>>(0);
    service.startLogcat(
        serial, filter,
        [](const std::vector<std::string>& lines) {
            for (const auto& line : lines) std::cout << text::escapeControlCharacters(line) << "\n";
            std::cout << std::flush;
        },
        [waiter, status](std::int32_t exitStatus) {
            *status = exitStatus;
            waiter->notifyDone();
        });
    if (waiter->waitForSignalOrDone()) {
        service.stopLogcat();
        waiter->waitForDone();
        return 0;
    }
    const std::int32_t ended = *status;
    if (ended == 0) return 0;
    const std::string number = std::to_string(ended);
    std::cerr << quorText("adb logcat ended with status " + number + ".", "adb logcat " + number + " durumuyla bitti.")
              << "\n";
    return 1;
}

}  // namespace

void registerAndroidCommands(CLI::App& app, int& exitStatus) {
    const auto run = [&exitStatus](CLI::App* command, std::function<int()> body) {
        command->callback([&exitStatus, body = std::move(body)] { exitStatus = reportingErrors(body); });
    };
    struct Arguments {
        std::string serial, address, code, key, file, remote, directory, filter, preset = "ultra60fps";
        bool json = false, alwaysOnTop = false;
    };
    auto a = std::make_shared<Arguments>();

    auto* devices = app.add_subcommand("devices", "List Android devices with state, battery, screen size and Wi-Fi address");
    devices->add_flag("--json", a->json, "Print a JSON array of the device records");
    run(devices, [a] {
        const auto list = AndroidADBService(serviceOptions()).listDevices(true);
        if (a->json)
            std::cout << nlohmann::json(list).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        else
            printDeviceTable(list);
        return 0;
    });

    auto* pair = app.add_subcommand("pair", "Pair with a phone for wireless debugging (adb pair)");
    pair->add_option("address", a->address, "HOST:PORT shown on the phone's pairing screen")->required();
    pair->add_option("code", a->code, "The six-digit pairing code")->required();
    run(pair, [a] {
        printOutput(AndroidADBService(serviceOptions()).pairWireless(a->address, a->code));
        return 0;
    });

    auto* connect = app.add_subcommand("connect", "Connect to a phone over Wi-Fi (adb connect; port 5555 by default)");
    connect->add_option("address", a->address, "HOST:PORT (or HOST)")->required();
    run(connect, [a] {
        printOutput(AndroidADBService(serviceOptions()).connectWireless(a->address));
        return 0;
    });

    auto* wifi = app.add_subcommand("wifi", "Switch a USB device to wireless debugging on port 5555 and connect");
    wifi->add_option("serial", a->serial, "Device serial")->required();
    run(wifi, [a] {
        std::cout << text::escapeControlCharacters(AndroidADBService(serviceOptions()).switchUSBToWiFi(a->serial, kWiFiPort))
                  << "\n";
        return 0;
    });

    auto* screenshot = app.add_subcommand("screenshot", "Save a PNG screenshot of the device to the Desktop folder");
    screenshot->add_option("serial", a->serial, "Device serial")->required();
    run(screenshot, [a] {
        const auto result = AndroidADBService(serviceOptions()).captureScreenshot(a->serial, true);
        std::cout << result.savedURL->string() + " (" + std::to_string(result.byteCount) + " bytes)\n";
        return 0;
    });

    auto* key = app.add_subcommand("key", "Send a hardware key to the device");
    key->add_option("serial", a->serial, "Device serial")->required();
    key->add_option("key", a->key, "Key name")->required()->check(CLI::IsMember(keyNames()));
    run(key, [a] {
        AndroidADBService(serviceOptions()).sendHardwareKey(a->serial, *AndroidHardwareKey::fromRawValue(a->key));
        return 0;
    });

    auto* install = app.add_subcommand("install", "Install (or update) an APK on the device");
    install->add_option("serial", a->serial, "Device serial")->required();
    install->add_option("apk", a->file, "APK file")->required();
    run(install, [a] {
        printOutput(AndroidADBService(serviceOptions()).installAPK(a->serial, std::filesystem::absolute(a->file)));
        return 0;
    });

    auto* push = app.add_subcommand("push", "Copy a file to the device");
    push->add_option("serial", a->serial, "Device serial")->required();
    push->add_option("file", a->file, "Local file")->required();
    push->add_option("remote", a->remote, "Folder on the device (default: /sdcard/Download/)");
    run(push, [a] {
        const std::string remote = a->remote.empty() ? kDefaultRemoteDirectory : a->remote;
        printOutput(AndroidADBService(serviceOptions()).pushFile(a->serial, std::filesystem::absolute(a->file), remote));
        return 0;
    });

    auto* pull = app.add_subcommand("pull", "Copy a file from the device; an existing file is never replaced");
    pull->add_option("serial", a->serial, "Device serial")->required();
    pull->add_option("remote", a->remote, "Path on the device")->required();
    pull->add_option("dir", a->directory, "Local folder (default: the current folder)");
    run(pull, [a] {
        const auto directory = std::filesystem::absolute(a->directory.empty() ? "." : a->directory).lexically_normal();
        const auto pulled = AndroidADBService(serviceOptions()).pullFile(a->serial, a->remote, directory);
        std::cout << text::escapeControlCharacters(pulled.string()) << "\n";
        return 0;
    });

    auto* logcat = app.add_subcommand("logcat", "Follow the device log until it ends or Ctrl+C");
    logcat->add_option("serial", a->serial, "Device serial")->required();
    logcat->add_option("--filter", a->filter, "Only this log tag");
    run(logcat, [a] { return runLogcat(a->serial, a->filter); });

    auto* mirror = app.add_subcommand("mirror", "Mirror the device's screen with scrcpy until the window closes or Ctrl+C");
    mirror->add_option("serial", a->serial, "Device serial")->required();
    mirror->add_option("--preset", a->preset, "Mirror preset")->capture_default_str()->check(CLI::IsMember(presetNames()));
    mirror->add_flag("--always-on-top", a->alwaysOnTop, "Keep the mirror window above other windows");
    run(mirror, [a] { return runMirror(a->serial, a->preset, a->alwaysOnTop); });
}

}  // namespace corvane::cli
