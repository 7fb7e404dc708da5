/*
 * Decodes JPEG bytes to packed RGB with libjpeg-turbo and compares colours for the display tests.
 * decode reads the header for the size, sizes the buffer to width × height × 3 and decompresses
 * into it. If either step fails it gives nothing, and the handle is destroyed on every path. pixel
 * and colourNear both work with 0xRRGGBB.
 */
#include "JpegImage.hpp"

#include <turbojpeg.h>

#include <cstdlib>

namespace corvane::testing {

std::optional<JpegImage> JpegImage::decode(std::span<const std::uint8_t> jpeg) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return std::nullopt;
    JpegImage image;
    int subsampling = 0;
    int colourspace = 0;
    std::optional<JpegImage> result;
    if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &image.width, &image.height, &subsampling,
                            &colourspace) == 0) {
        image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        // A pitch of 0 means rows packed at width × 3 bytes.
        if (tjDecompress2(handle, jpeg.data(), jpeg.size(), image.rgb.data(), image.width, 0, image.height, TJPF_RGB,
                          0) == 0) {
            result = std::move(image);
        }
    }
    tjDestroy(handle);
    return result;
}

std::uint32_t JpegImage::pixel(int x, int y) const {
    // Not bounds-checked: x and y must lie inside the image.
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

bool colourNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    // Shifts 0, 8 and 16 test blue, green and red, and the top byte is never compared.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) return false;
    }
    return true;
}

}  // namespace corvane::testing
