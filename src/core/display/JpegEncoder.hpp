#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/display/BgraImage.hpp"

namespace corvane {

// TurboJPEG compressor that keeps its handle, its planes and its output buffer
// between frames, so encoding a stream of same-sized frames allocates nothing.
// The colour conversion to JPEG's full-range YCbCr 4:2:0 is done with libyuv's SIMD
// code, which costs less than TurboJPEG's own conversion of BGRX input.
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Encodes with 4:2:0 chroma at `qualityPercent(quality)`. The bytes stay valid
    // until the next call; nothing when the encoder fails.
    std::optional<std::span<const std::uint8_t>> encode(const BgraImage& image, double quality);

    // The encoder quality for a 0...1 quality: clamped into 0.25...0.95, then round(q × 100).
    static int qualityPercent(double quality);

private:
    void* handle_ = nullptr;
    std::vector<std::uint8_t> planes_;  // Y, then Cb, then Cr
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
};

}  // namespace corvane
