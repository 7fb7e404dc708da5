/*
 * Scales frames with libyuv's box filter into a member buffer that only grows. The copy is skipped
 * when the target size trims at most one column and one row.
 */
#include "core/display/FrameScaler.hpp"

#include <libyuv/scale_argb.h>

namespace corvane {

BgraImage FrameScaler::scale(const BgraImage& source, int width, int height) {
    // Example: 1921×1081 to 1920×1080 returns the source pixels with the source stride, so the
    // last column and row are left out. 1922 to 1920 is scaled.
    if (width <= source.width && height <= source.height && source.width - width <= 1 &&
        source.height - height <= 1) {
        return BgraImage{source.pixels, width, height, source.stride};
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    // A smaller frame reuses the front of the buffer, so the image from the previous call is
    // overwritten.
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    BgraImage scaled{buffer_.data(), width, height, width * 4};
    libyuv::ARGBScale(source.pixels, source.stride, source.width, source.height, scaled.pixels, scaled.stride, width,
                      height, libyuv::kFilterBox);
    return scaled;
}

}  // namespace corvane
