/*
 * Keeps the full text apart from what QLabel shows. setFullText stores it and sets the tooltip and
 * accessible name. elide() writes the shortened form through QLabel::setText whenever the text,
 * size, font or style changes.
 */
#include "kit/ui/QuorElidedLabel.hpp"

#include <QEvent>

#include "kit/ui/QuorStyle.hpp"

namespace corvane {

QuorElidedLabel::QuorElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setProperty("quorElided", true);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored lets layouts make the label narrower than its text, which elide then shortens.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QuorElidedLabel::QuorElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QuorElidedLabel(mode, parent) {
    setFullText(text);
}

void QuorElidedLabel::setFullText(const QString& text) {
    fullText_ = text;
    setToolTip(quorPlainToolTip(text));
    setAccessibleName(text);
    elide();
    updateGeometry();
}

// A minimum width of zero lets the label shrink fully.
QSize QuorElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize QuorElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The width of the whole text plus margins and two pixels, so a layout with that much room
    // shows it unshortened.
    return {fontMetrics().horizontalAdvance(fullText_) + margins.left() + margins.right() + 2,
            QLabel::sizeHint().height()};
}

void QuorElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void QuorElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A style sheet may change the font after the text was set.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void QuorElidedLabel::elide() {
    // Clamps the width at zero for an unlaid-out or fully shrunk label.
    const QString shown = fontMetrics().elidedText(fullText_, mode_, std::max(0, contentsRect().width()));
    // Setting only when the result differs avoids needless updates on every resize.
    if (shown != text()) QLabel::setText(shown);
}

}  // namespace corvane
