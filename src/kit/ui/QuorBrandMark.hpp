#pragma once

#include <QColor>
#include <QPixmap>

class QLabel;
class QWidget;

namespace corvane {

// The suite's brand mark: a small rounded square in the product's accent with a
// light ring, the same on every desktop theme.
struct QuorBrandMark {
    static QPixmap pixmap(int size, const QColor& accent, qreal devicePixelRatio = 1.0);
    // A label showing the mark at `size` × `size`.
    static QLabel* makeLabel(int size, const QColor& accent, QWidget* parent = nullptr);
};

}  // namespace corvane
