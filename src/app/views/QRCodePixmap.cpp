#include "app/views/QRCodePixmap.hpp"

#include <QImage>
#include <QPainter>

namespace corvane {
namespace {

// The image's pixels per module: its quiet zone is four modules wide, so the first dark
// pixel on the diagonal lies at four modules.
int pixelsPerModule(const QRCodeImage& image) {
    for (int i = 0; i < image.size; ++i)
        if (image.isDark(i, i)) return std::max(1, i / 4);
    return 1;
}

}  // namespace

QPixmap qrCodePixmap(const QRCodeImage& image, int side) {
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::white);
    if (image.size <= 0 || image.dark.size() != static_cast<std::size_t>(image.size) * image.size)
        return QPixmap::fromImage(out);
    const int scale = pixelsPerModule(image);
    const int modules = image.size / scale;
    const int pixel = side / std::max(1, modules);
    if (pixel >= 1) {
        const int offset = (side - pixel * modules) / 2;
        QPainter painter(&out);
        for (int y = 0; y < modules; ++y)
            for (int x = 0; x < modules; ++x)
                if (image.isDark(x * scale, y * scale))
                    painter.fillRect(offset + x * pixel, offset + y * pixel, pixel, pixel, Qt::black);
    } else {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (image.isDark(x * image.size / side, y * image.size / side)) out.setPixel(x, y, qRgb(0, 0, 0));
    }
    return QPixmap::fromImage(out);
}

}  // namespace corvane
