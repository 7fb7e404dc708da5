/*
 * Encodes 32-bit frames as 4:2:0 JPEG with TurboJPEG. The pixels are first converted into
 * full-range YUV planes kept in reusable storage. Those planes are then compressed into one
 * TurboJPEG buffer, sized for the largest frame seen so far. The handle is created once; if
 * creating it fails, every encode returns nothing. The returned span points into the buffer and is
 * valid until the next encode.
 */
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
    // NaN counts as the lowest quality. Examples: 0.8 gives 80, 1.2 gives 95, 0.1 gives 25.
    const double clamped = std::isnan(quality) ? 0.25 : std::clamp(quality, 0.25, 0.95);
    return static_cast<int>(std::lround(clamped * 100));
}

void JpegEncoder::Planes::resize(int width, int height) {
    // Plane widths come from TurboJPEG's padding for 4:2:0; both chroma planes share one stride
    // because they are subsampled alike.
    strides[0] = tjPlaneWidth(0, width, TJSAMP_420);
    strides[1] = strides[2] = tjPlaneWidth(1, width, TJSAMP_420);
    const std::size_t lumaBytes = static_cast<std::size_t>(strides[0]) * tjPlaneHeight(0, height, TJSAMP_420);
    const std::size_t chromaBytes = static_cast<std::size_t>(strides[1]) * tjPlaneHeight(1, height, TJSAMP_420);
    // The storage only grows. The Y, Cb and Cr planes sit back to back, and the pointers are set
    // on each call because a resize may move the bytes.
    if (bytes.size() < lumaBytes + 2 * chromaBytes) bytes.resize(lumaBytes + 2 * chromaBytes);
    pointers[0] = bytes.data();
    pointers[1] = pointers[0] + lumaBytes;
    pointers[2] = pointers[1] + chromaBytes;
}

bool JpegEncoder::toPlanes(const BgraImage& image, PixelOrder order) {
    Planes& planes = planes_;
    planes.resize(image.width, image.height);
    // These are references, so y, cb and cr are the plane starts set just above.
    auto& [y, cb, cr] = planes.pointers;
    switch (order) {
        // libyuv names orders by a little-endian word: its "ARGB" is bgrx in memory, "ABGR" rgbx.
        case PixelOrder::bgrx:
            // J420 is libyuv's full-range (JPEG) 4:2:0 conversion; it returns 0 on success.
            return libyuv::ARGBToJ420(image.pixels, image.stride, y, planes.strides[0], cb, planes.strides[1], cr,
                                      planes.strides[2], image.width, image.height) == 0;
        case PixelOrder::rgbx:
            return libyuv::ABGRToJ420(image.pixels, image.stride, y, planes.strides[0], cb, planes.strides[1], cr,
                                      planes.strides[2], image.width, image.height) == 0;
        case PixelOrder::xrgb:
        case PixelOrder::xbgr:
            // libyuv has no JPEG-range conversion from these orders: TurboJPEG converts them itself.
            return tjEncodeYUVPlanes(handle_, image.pixels, image.width, image.stride, image.height,
                                     order == PixelOrder::xrgb ? TJPF_XRGB : TJPF_XBGR, planes.pointers, planes.strides,
                                     TJSAMP_420, 0) == 0;
    }
    // Reached only for a PixelOrder value outside its enumerators.
    return false;
}

std::optional<std::span<const std::uint8_t>> JpegEncoder::encode(const BgraImage& image, double quality,
                                                                 PixelOrder order) {
    if (!handle_ || !image.pixels || image.width <= 0 || image.height <= 0) return std::nullopt;
    const unsigned long needed = tjBufSize(image.width, image.height, TJSAMP_420);
    // tjBufSize returns -1 as an unsigned long when the size is invalid.
    if (needed == static_cast<unsigned long>(-1)) return std::nullopt;
    if (needed > capacity_) {
        // Sized for the worst case once, so TurboJPEG never reallocates per frame.
        if (buffer_) tjFree(buffer_);
        buffer_ = tjAlloc(static_cast<int>(needed));
        // After a failed allocation capacity_ is zero, so the next call tries again.
        capacity_ = buffer_ ? needed : 0;
        if (!buffer_) return std::nullopt;
    }
    if (!toPlanes(image, order)) return std::nullopt;
    const unsigned char* sources[3] = {planes_.pointers[0], planes_.pointers[1], planes_.pointers[2]};
    // size goes in as the buffer's capacity and comes back as the compressed length.
    // TJFLAG_NOREALLOC keeps TurboJPEG from replacing buffer_, so capacity_ stays true.
    unsigned long size = capacity_;
    if (tjCompressFromYUVPlanes(handle_, sources, image.width, planes_.strides, image.height, TJSAMP_420, &buffer_,
                                &size, qualityPercent(quality), TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(buffer_, size);
}

}  // namespace corvane
