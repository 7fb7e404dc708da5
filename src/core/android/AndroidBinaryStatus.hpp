#pragma once

#include <filesystem>
#include <optional>

namespace corvane {

// Where tool discovery found `adb` and `scrcpy`; each absent when not found.
struct AndroidBinaryStatus {
    std::optional<std::filesystem::path> adbURL;
    std::optional<std::filesystem::path> scrcpyURL;

    bool hasADB() const { return adbURL.has_value(); }
    bool hasScrcpy() const { return scrcpyURL.has_value(); }

    friend bool operator==(const AndroidBinaryStatus&, const AndroidBinaryStatus&) = default;
};

}  // namespace corvane
