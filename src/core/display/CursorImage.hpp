#pragma once

#include <cstdint>
#include <vector>

#include "core/display/BgraImage.hpp"

namespace corvane {

// A pointer image as X reports it: premultiplied 0xAARRGGBB pixels and a hot spot.
struct CursorImage {
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<std::uint32_t> pixels;

    // Blends the cursor over `image` with its top-left corner at (`left`, `top`),
    // clipped to the image.
    void compositeOnto(const BgraImage& image, int left, int top) const;
};

}  // namespace corvane
