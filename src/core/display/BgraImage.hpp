#pragma once

#include <cstdint>

namespace corvane {

// A borrowed 32-bit image whose bytes are blue, green, red, unused (the layout
// of a little-endian 0x00RRGGBB pixel, which X servers and libyuv's "ARGB" share),
// unless a PixelOrder passed along with it says otherwise.
struct BgraImage {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next

    std::uint8_t* row(int y) const { return pixels + static_cast<long>(y) * stride; }
};

}  // namespace corvane
