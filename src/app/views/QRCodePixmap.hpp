#pragma once

#include <QPixmap>

#include "core/companion/LinkNetworkHelpers.hpp"

namespace corvane {

// The QR code as a `side` × `side` pixmap on white, without interpolation: every module
// becomes the same whole number of pixels, centred (the quiet zone is white too), so a
// camera reads it at small sizes. A code with more modules than pixels is sampled.
QPixmap qrCodePixmap(const QRCodeImage& image, int side);

}  // namespace corvane
