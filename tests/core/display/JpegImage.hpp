#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane::testing {

// A decoded JPEG frame, as RGB.
struct JpegImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    static std::optional<JpegImage> decode(std::span<const std::uint8_t> jpeg);
    std::uint32_t pixel(int x, int y) const;  // 0xRRGGBB
};

// True when every channel of `actual` is within `tolerance` of `expected` (0xRRGGBB).
bool colourNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 40);

}  // namespace corvane::testing
