/*
 * Paints the brand mark with QPainter into a transparent pixmap sized for the screen's pixel
 * ratio, and wraps it in a fixed-size label.
 */
#include "kit/ui/QuorBrandMark.hpp"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace corvane {

QPixmap QuorBrandMark::pixmap(int size, const QColor& accent, qreal devicePixelRatio) {
    // Size 32 at ratio 2 gives 64×64 device pixels, while painting still uses 32 logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps antialiased edges inside the pixmap.
    const QRectF square(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, accent.lighter(115));
    fill.setColorAt(1, accent.darker(160));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The corner radius is 28% of the side, 8.96 for 32.
    painter.drawRoundedRect(square, size * 0.28, size * 0.28);
    // Two linked rings: phone and desktop.
    painter.setBrush(Qt::NoBrush);
    // The pen is a ninth of the side and at least 1, so 3.56 for 32.
    painter.setPen(QPen(QColor(255, 255, 255, 235), std::max(1.0, size / 9.0)));
    const double ring = size * 0.36;
    painter.drawEllipse(QRectF(size * 0.2, (size - ring) / 2, ring, ring));
    // For 32 each ring is 11.52 wide. The left one spans 6.4 to 17.92 and the right one 14.08 to
    // 25.6, overlapping by 3.84, both centred vertically.
    painter.drawEllipse(QRectF(size * 0.8 - ring, (size - ring) / 2, ring, ring));
    return pixmap;
}

QLabel* QuorBrandMark::makeLabel(int size, const QColor& accent, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The label's pixel ratio at creation decides the pixmap's resolution.
    label->setPixmap(pixmap(size, accent, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAccessibleName(QStringLiteral("Corvane"));
    return label;
}

}  // namespace corvane
