#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane {

// What a screenshot produced.
struct AndroidScreenshotResult {
    std::optional<std::filesystem::path> savedURL;  // absent when not saved
    bool copiedToClipboard = false;
    std::int64_t byteCount = 0;  // size of the PNG data

    friend bool operator==(const AndroidScreenshotResult&, const AndroidScreenshotResult&) = default;
};

}  // namespace corvane
