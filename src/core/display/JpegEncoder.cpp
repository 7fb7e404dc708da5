#include "core/display/JpegEncoder.hpp"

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
    unsigned long size = capacity_;
    if (tjCompress2(handle_, image.pixels, image.width, image.stride, image.height, TJPF_BGRX, &buffer_, &size,
                    TJSAMP_420, qualityPercent(quality), TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(buffer_, size);
}

}  // namespace corvane
