/*
 * Blends a premultiplied cursor over a blue-green-red frame, one pixel at a time, clipped to the
 * frame.
 */
#include "core/display/CursorImage.hpp"

#include <algorithm>

namespace corvane {

void CursorImage::compositeOnto(const BgraImage& image, int left, int top) const {
    // Clip range in cursor coordinates. Example: left = -3, a cursor 32 wide and a frame 100 wide
    // give x0 = 3 and x1 = 32, so cursor columns 3 to 31 land on frame columns 0 to 28. A cursor
    // wholly outside the frame gives an empty range.
    const int x0 = std::max(0, -left);
    const int y0 = std::max(0, -top);
    const int x1 = std::min(width, image.width - left);
    const int y1 = std::min(height, image.height - top);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* out = image.row(top + y) + static_cast<long>(left + x0) * 4;
        const std::uint32_t* in = pixels.data() + static_cast<long>(y) * width + x0;
        for (int x = x0; x < x1; ++x, out += 4, ++in) {
            const std::uint32_t p = *in;
            const unsigned alpha = p >> 24;
            if (alpha == 0) continue;
            const unsigned keep = 255 - alpha;
            // Premultiplied "over": source + destination × (1 − alpha).
            // A malformed cursor may carry components above its alpha: saturate.
            for (int c = 0; c < 3; ++c) {
                // Component c is the byte at bit 8c, so blue, green and red line up with out's
                // byte order. The +127 rounds the division. Example: source 100, alpha 128,
                // destination 200 gives 100 + 25527/255 = 200.
                const unsigned blended = ((p >> (8 * c)) & 0xFF) + (out[c] * keep + 127) / 255;
                out[c] = static_cast<std::uint8_t>(std::min(blended, 255U));
            }
        }
    }
}

}  // namespace corvane
