#include "core/display/JpegEncoder.hpp"

#include <libyuv/convert_from_argb.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

namespace corvane {

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
    if (buffer_) tjFree(buffer_);
    if (handle_) tjDestroy(handle_);
}

int JpegEncoder::qualityPercent(double quality) {
    const double clamped = std::isnan(quality) ? 0.25 : std::clamp(quality, 0.25, 0.95);
    return static_cast<int>(std::lround(clamped * 100));
}

std::optional<std::span<const std::uint8_t>> JpegEncoder::encode(const BgraImage& image, double quality) {
    if (!handle_ || !image.pixels || image.width <= 0 || image.height <= 0) return std::nullopt;
    const unsigned long needed = tjBufSize(image.width, image.height, TJSAMP_420);
    if (needed == static_cast<unsigned long>(-1)) return std::nullopt;
    if (needed > capacity_) {
        // Sized for the worst case once, so TurboJPEG never reallocates per frame.
        if (buffer_) tjFree(buffer_);
        buffer_ = tjAlloc(static_cast<int>(needed));
        capacity_ = buffer_ ? needed : 0;
        if (!buffer_) return std::nullopt;
    }
    const int lumaWidth = tjPlaneWidth(0, image.width, TJSAMP_420);
    const int lumaHeight = tjPlaneHeight(0, image.height, TJSAMP_420);
    const int chromaWidth = tjPlaneWidth(1, image.width, TJSAMP_420);
    const int chromaHeight = tjPlaneHeight(1, image.height, TJSAMP_420);
    const std::size_t lumaBytes = static_cast<std::size_t>(lumaWidth) * lumaHeight;
    const std::size_t chromaBytes = static_cast<std::size_t>(chromaWidth) * chromaHeight;
    if (planes_.size() < lumaBytes + 2 * chromaBytes) planes_.resize(lumaBytes + 2 * chromaBytes);
    std::uint8_t* y = planes_.data();
    std::uint8_t* cb = y + lumaBytes;
    std::uint8_t* cr = cb + chromaBytes;
    libyuv::ARGBToJ420(image.pixels, image.stride, y, lumaWidth, cb, chromaWidth, cr, chromaWidth, image.width,
                       image.height);
    const unsigned char* planes[3] = {y, cb, cr};
    const int strides[3] = {lumaWidth, chromaWidth, chromaWidth};
    unsigned long size = capacity_;
    if (tjCompressFromYUVPlanes(handle_, planes, image.width, strides, image.height, TJSAMP_420, &buffer_, &size,
                                qualityPercent(quality), TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(buffer_, size);
}

}  // namespace corvane
