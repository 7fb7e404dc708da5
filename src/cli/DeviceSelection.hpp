#pragma once

// Which device a command acts on. Every device command takes -s/--serial, or
// the serial as its first word as before; without either, ANDROID_SERIAL (as
// adb honours it), and without that the one ready device. Several ready
// devices and no choice is a usage error that names -s.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/android/AndroidADBService.hpp"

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

// The serial to use: the one typed (option and word must then agree), else
// `environmentSerial`, else the only entry of `readySerials`.
std::string chooseSerial(const std::optional<std::string>& optionSerial, const std::optional<std::string>& wordSerial,
                         const std::optional<std::string>& environmentSerial,
                         const std::function<std::vector<std::string>()>& readySerials);

// The -s option and positional words of one device command.
class DeviceArguments {
public:
    DeviceArguments(CLI::App* command, std::vector<PositionalWord> words, const std::string& serialHelp = "Device serial",
                    std::function<bool(const std::vector<std::string>&)> firstIsSerial = {});

    // The command's words, once parsed (empty where left out).
    std::vector<std::string> words() const;
    // The chosen serial; `readySerials` lists the ready devices when it has to choose.
    std::string serial(const std::function<std::vector<std::string>()>& readySerials) const;
    // The Android device through adb (the serials of ready devices in `adb devices`).
    std::string androidSerial() const;

private:
    TypedDeviceWords typed() const;

    std::vector<PositionalWord> words_;
    std::function<bool(const std::vector<std::string>&)> firstIsSerial_;
    std::string option_;
    std::unique_ptr<std::string[]> slots_;
};

// The Android service with CORVANE_TOOL_DIRS searched first.
AndroidADBServiceOptions androidServiceOptions();
// The ready devices as `adb devices` lists them.
std::vector<std::string> readyAndroidSerials();

}  // namespace corvane::cli
