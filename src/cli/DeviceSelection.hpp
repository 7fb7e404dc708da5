#pragma once

// Which device a command acts on. Every device command takes -s/--serial, or
// the serial as its first word as before; without either, ANDROID_SERIAL (as
// adb honours it; for the mobile commands where they work with Android phones),
// and without that the one ready device (the mobile commands: of the platforms
// they work with). Several ready devices and no choice is a usage error that names -s.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/android/AndroidADBService.hpp"
#include "mobile/MobilePlatform.hpp"
#include "mobile/MobileToolRunner.hpp"

namespace corvane::cli {

struct PositionalWord {
    std::string name;
    std::string description;
    bool required = true;
};

// What was typed after the command name, split into the serial (when one was
// typed first) and the command's own words (empty where a word was left out).
struct TypedDeviceWords {
    std::optional<std::string> serial;
    std::vector<std::string> words;
};

// `typed`: the positional words in order. With as many words as the command has
// plus one, the first is the serial; with fewer, `firstIsSerial` decides where the
// count alone cannot (a command with optional words). Too few: a usage error.
TypedDeviceWords splitDeviceWords(const std::vector<std::string>& typed, const std::vector<PositionalWord>& words,
                                  const std::function<bool(const std::vector<std::string>&)>& firstIsSerial = {});

// How the messages of a choice name what is chosen from.
struct DeviceChoice {
    // "no device is connected": the device a command needs, in both languages.
    std::string device = "device", deviceTurkish = "cihaz";
    // The command that lists them, for the hint after each message.
    std::string listCommand = "corvane devices";
};

// The serial to use: the one typed (option and word must then agree), else
// `environmentSerial`, else the only entry of `readySerials`.
std::string chooseSerial(const std::optional<std::string>& optionSerial, const std::optional<std::string>& wordSerial,
                         const std::optional<std::string>& environmentSerial,
                         const std::function<std::vector<std::string>()>& readySerials, const DeviceChoice& choice = {});

// A phone of the `corvane mobile` commands. "android-SERIAL" and "ios-UDID" (the
// ids `corvane mobile devices` prints) name their platform; a bare id belongs to
// the command's one platform, and for a command of both it is an Apple UDID when
// it has one of their two shapes, else an adb serial.
struct PhoneReference {
    MobilePlatform platform;
    std::string identifier;
};
PhoneReference phoneReference(const std::string& id, const std::vector<MobilePlatform>& platforms);

// The -s option and positional words of one device command.
class DeviceArguments {
public:
    // `defaultHelp`: where the device comes from when none is typed, for the help of -s.
    DeviceArguments(CLI::App* command, std::vector<PositionalWord> words, const std::string& serialHelp = "Device serial",
                    std::function<bool(const std::vector<std::string>&)> firstIsSerial = {},
                    const std::string& defaultHelp = "$ANDROID_SERIAL, else the only device");

    // The command's words, once parsed (empty where left out).
    std::vector<std::string> words() const;
    // The chosen serial; `readySerials` lists the ready devices when it has to choose.
    std::string serial(const std::function<std::vector<std::string>()>& readySerials) const;
    // The Android device through adb (the serials of ready devices in `adb devices`).
    std::string androidSerial() const;
    // The phone of a `corvane mobile` command that works with `platforms`: typed,
    // else ANDROID_SERIAL when the command works with Android phones, else the only
    // ready phone of those platforms. A typed phone of another platform is a usage error.
    PhoneReference phone(const std::vector<MobilePlatform>& platforms) const;

private:
    TypedDeviceWords typed() const;
    std::string serial(const std::function<std::vector<std::string>()>& readySerials,
                       const std::optional<std::string>& environmentSerial, const DeviceChoice& choice) const;

    std::vector<PositionalWord> words_;
    std::function<bool(const std::vector<std::string>&)> firstIsSerial_;
    std::string option_;
    std::unique_ptr<std::string[]> slots_;
};

// The Android service with CORVANE_TOOL_DIRS searched first.
AndroidADBServiceOptions androidServiceOptions();
// The ready devices as `adb devices` lists them.
std::vector<std::string> readyAndroidSerials();
// The mobile core's tools with CORVANE_TOOL_DIRS searched first.
MobileToolOptions mobileToolOptions();

}  // namespace corvane::cli
