/*
 * Shows one line cut to the label's width with a trailing ellipsis while keeping the complete
 * text; setFullText and each resize re-run elide, and the complete text doubles as tooltip and
 * accessible name.
 */
#include "app/views/ElidedLabel.hpp"

#include <QFontMetrics>

#include <algorithm>

namespace corvane {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Texts from phones and file names are shown as they are, never as markup.
    setTextFormat(Qt::PlainText);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    fullText_ = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // With no usable width, for example before the first layout, the full text is set uncut.
    const int available = width() - 2 * margin() - 2 * std::max(0, indent());
    setText(available > 0 ? fontMetrics().elidedText(fullText_, Qt::ElideRight, available) : fullText_);
}

}  // namespace corvane
