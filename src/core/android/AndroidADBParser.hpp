#pragma once

// Pure functions from the text that adb prints to the Android records, and the
// scrcpy argument vector. They never fail: unreadable lines are skipped and
// missing facts stay absent. Each takes the whole output of one command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/android/AndroidBatteryTelemetry.hpp"
#include "core/android/AndroidDevice.hpp"
#include "core/android/AndroidScreenResolution.hpp"
#include "core/android/ScrcpyLaunchOptions.hpp"
#include "core/models/ScrcpyPreset.hpp"
#include "kit/foundation/IsoDate.hpp"

namespace corvane::AndroidADBParser {

// `adb devices -l`: one record per device line, in line order, all with `lastSeen` = `now`.
// The state is the token after the serial; adb's "no permissions (...)" is kept
// whole as an unknown state, without its "; see [URL]" tail.
std::vector<AndroidDevice> parseDevicesOutput(std::string_view output, TimePoint now);
// `adb shell dumpsys battery`; nothing without a level line.
std::optional<AndroidBatteryTelemetry> parseDumpsysBattery(std::string_view output);
// `adb shell wm size`: physical size with the override, or the override alone.
std::optional<AndroidScreenResolution> parseWindowManagerSize(std::string_view output);
// `adb shell ip route`: the first Wi-Fi "src" address, else the first other non-loopback one.
std::optional<std::string> parseWiFiIPAddress(std::string_view ipRouteOutput);
// Four dot-separated integers 0 ... 255; empty pieces are dropped first.
bool isValidIPv4(std::string_view text);
// "HOST:PORT" as `adb pair` and `adb connect` take it: the port after the last
// ":" is a decimal number 1 ... 65535; the host is not empty, holds no white
// space and does not begin with "-" (adb would read it as an option).
bool isValidHostPort(std::string_view address);
// `adb shell stat -L -c %f:%s -- PATH` (the mode in hex, the size): the size of
// a regular file; nothing for anything else or output of another shape.
std::optional<std::int64_t> parseRemoteFileSize(std::string_view statOutput);

// One word for the device's shell (adb joins its shell arguments into one
// command line): single quotes, an inner quote written '\''.
std::string shellQuoted(std::string_view word);

// The full scrcpy argument vector (without the program name): "-s", the serial,
// the preset's arguments, then the options.
std::vector<std::string> buildScrcpyArguments(std::string_view serial, ScrcpyPreset preset,
                                              const ScrcpyLaunchOptions& options);

}  // namespace corvane::AndroidADBParser
