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
// Frames go to JPEG's full-range YCbCr 4:2:0 planes first (with libyuv's SIMD code
// where it has a conversion, bgrx and rgbx, which costs less than TurboJPEG's own),
// and are scaled as planes: a quarter-size chroma and one byte per sample cost far
// less to scale than the four bytes of every RGB pixel.
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Encodes `image`, whose pixels are in `order`, at `width` × `height` (even sizes, as
    // the stream service's scaledDimensions gives them) with 4:2:0 chroma at
    // `qualityPercent(quality)`. A size that only drops an odd last column or row
    // crops instead of scaling. The bytes stay valid until the next call; nothing when
    // the encoder fails.
    std::optional<std::span<const std::uint8_t>> encode(const BgraImage& image, int width, int height, double quality,
                                                        PixelOrder order = PixelOrder::bgrx);
    // The same at the image's own size.
    std::optional<std::span<const std::uint8_t>> encode(const BgraImage& image, double quality,
                                                        PixelOrder order = PixelOrder::bgrx);

    // The encoder quality for a 0...1 quality: clamped into 0.25...0.95, then round(q × 100).
    static int qualityPercent(double quality);

private:
    // Y, Cb and Cr planes of one size in one buffer that only grows.
    struct Planes {
        std::vector<std::uint8_t> bytes;
        std::uint8_t* pointers[3] = {};
        int strides[3] = {};
        void resize(int width, int height);
    };

    // Converts `image` into `planes` (sized to the image); false when TurboJPEG fails.
    bool toPlanes(const BgraImage& image, PixelOrder order, Planes& planes);

    void* handle_ = nullptr;
    Planes captured_;  // the frame at its own size
    Planes scaled_;    // ... and at the output size
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
};

}  // namespace corvane
