#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/display/BgraImage.hpp"
#include "core/display/PixelOrder.hpp"

namespace corvane {

// TurboJPEG compressor that keeps its handle, its planes and its output buffer
// between frames, so encoding a stream of same-sized frames allocates nothing.
// Frames go to JPEG's full-range YCbCr 4:2:0 planes first, with libyuv's SIMD code
// where it has a conversion (bgrx, rgbx), which costs less than TurboJPEG's own.
// (Scaling those planes instead of the RGB frame was tried: libyuv's plane scaler
// took more instructions than FrameScaler's RGB scaling of the same frame.)
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Encodes `image`, whose pixels are in `order`, with 4:2:0 chroma at `qualityPercent(quality)`.
    // The bytes stay valid until the next call; nothing when the encoder fails.
    std::optional<std::span<const std::uint8_t>> encode(const BgraImage& image, double quality,
                                                        PixelOrder order = PixelOrder::bgrx);

    // The encoder quality for a 0...1 quality: clamped into 0.25...0.95, then round(q × 100).
    static int qualityPercent(double quality);

private:
    // Y, Cb and Cr planes in one buffer that only grows.
    struct Planes {
        std::vector<std::uint8_t> bytes;
        std::uint8_t* pointers[3] = {};
        int strides[3] = {};
        void resize(int width, int height);
    };

    // Converts `image` into `planes_` (sized to the image); false when TurboJPEG fails.
    bool toPlanes(const BgraImage& image, PixelOrder order);

    void* handle_ = nullptr;
    Planes planes_;
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
};

}  // namespace corvane
