#pragma once

#include <cstdint>
#include <vector>

#include "core/display/BgraImage.hpp"

namespace corvane {

// Scales captured frames to the output size with a box filter, into a buffer
// reused from frame to frame.
class FrameScaler {
public:
    // The image at `width` × `height`: `source` itself (cropped) when that size only
    // drops an odd last column or row, otherwise a scaled copy valid until the next call.
    BgraImage scale(const BgraImage& source, int width, int height);

private:
    std::vector<std::uint8_t> buffer_;
};

}  // namespace corvane
