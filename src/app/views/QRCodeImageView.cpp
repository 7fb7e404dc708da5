/*
 * A fixed-size square widget that turns a QR module grid into an image with one black or white
 * pixel per module. `setImage` checks the grid and builds the image; `paintEvent` draws a white
 * rounded square and then the image, centred and unscaled.
 */
#include "app/views/QRCodeImageView.hpp"

#include <QPainter>
#include <QPainterPath>

namespace corvane {

QRCodeImageView::QRCodeImageView(int side, QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void QRCodeImageView::setImage(const std::optional<QRCodeImage>& image) {
    // The grid is rejected when it is absent, when its size is not positive, or when the
    // dark-module count is not size × size; a size of 21, for example, needs 441 entries. A
    // rejected grid leaves only the white background.
    if (!image || image->size <= 0 || image->dark.size() != static_cast<std::size_t>(image->size) * image->size) {
        image_ = {};
    } else {
        image_ = QImage(image->size, image->size, QImage::Format_RGB32);
        for (int y = 0; y < image->size; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < image->size; ++x) line[x] = image->isDark(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    update();
}

void QRCodeImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(background, Qt::white);
    if (image_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Integer centring: a 25-pixel image in a 148-pixel widget is drawn at offset 61 on each axis.
    const QPoint origin((width() - image_.width()) / 2, (height() - image_.height()) / 2);
    painter.drawImage(origin, image_);
}

}  // namespace corvane
