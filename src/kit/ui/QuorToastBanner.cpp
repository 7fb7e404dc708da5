/*
 * Shows a status banner near the bottom of its host that slides up while fading in and slides down
 * while fading out. showMessage restyles it for success or error and sets the text, then either
 * starts the entrance or, when the banner is already presented, just snaps it to the resting
 * rectangle. dismiss starts the exit. Both go through animate, which keeps its move-and-fade group
 * in animation_ so that a newer animation stops an older one. A filter on the host's events
 * re-places the banner whenever the host is resized while the banner is presented.
 */
#include "kit/ui/QuorToastBanner.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include "kit/ui/QuorGlassTokens.hpp"

namespace corvane {

// The host must not be null: it becomes the parent, its size drives restingGeometry, and it
// receives this banner as an event filter.
QuorToastBanner::QuorToastBanner(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("QuorToastBanner"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    label_ = new QLabel(this);
    // Toasts carry phone texts (a notification's title): shown as written, never as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label_);
    // Opacity starts at 0 so the first entrance fades up from nothing; later fades read this
    // effect's current opacity.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    // Screen readers announce the banner as a status message.
    setAccessibleName(QStringLiteral("status"));
    hide();
    host->installEventFilter(this);
}

QString QuorToastBanner::message() const { return label_->text(); }

void QuorToastBanner::showMessage(const QString& message, bool isError) {
    isError_ = isError;
    // The border is warning for errors and success otherwise; only errors also tint the label
    // text.
    const QColor border = isError ? QuorGlassTokens::warning() : QuorGlassTokens::success();
    setStyleSheet(QStringLiteral("QWidget#QuorToastBanner { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "QLabel { color: %3; font-weight: 600; }")
                      .arg(quorCSSColor(QuorGlassTokens::groundTop(), 0.96), quorCSSColor(border, 0.8),
                           quorCSSColor(isError ? QuorGlassTokens::warning() : QuorGlassTokens::textPrimary())));
    label_->setText(message);
    setAccessibleDescription(message);
    // presented_ means shown or entering; animating again would drop the banner back down, so only
    // refit it to the new text's height.
    if (presented_) {
        setGeometry(restingGeometry());
        return;
    }
    presented_ = true;
    animate(true);
}

void QuorToastBanner::dismiss() {
    if (!presented_) return;
    presented_ = false;
    animate(false);
}

QRect QuorToastBanner::restingGeometry() const {
    const QWidget* host = parentWidget();
    // Host width minus 22 on each side, kept within 200..560: a 900-wide host gives 560 at x=170,
    // a 300-wide host gives 256.
    const int width = std::min(560, std::max(200, host->width() - 2 * bottomPadding));
    // The label is measured at width-32 because of the 16px side margins, and +20 covers the 10px
    // top and bottom margins.
    const int height = std::max(label_->heightForWidth(width - 32) + 20, sizeHint().height());
    return {(host->width() - width) / 2, host->height() - bottomPadding - height, width, height};
}

void QuorToastBanner::animate(bool in) {
    if (animation_) animation_->stop();
    const QRect rest = restingGeometry();
    // Shifted down by padding plus height, so the top edge sits on the host's bottom edge, fully
    // out of sight.
    const QRect away = rest.translated(0, bottomPadding + rest.height());
    auto* group = new QParallelAnimationGroup(this);
    auto* move = new QPropertyAnimation(this, "geometry", group);
    move->setDuration(animationMilliseconds);
    move->setEasingCurve(QEasingCurve::InOutQuad);
    // An exit starts from the current geometry, so cutting a half-finished entrance short
    // continues smoothly from where it was.
    move->setStartValue(in ? away : geometry());
    move->setEndValue(in ? rest : away);
    auto* fade = new QPropertyAnimation(graphicsEffect(), "opacity", group);
    fade->setDuration(animationMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is given, so the fade runs from the effect's present opacity.
    fade->setEndValue(in ? 1.0 : 0.0);
    group->addAnimation(move);
    group->addAnimation(fade);
    if (in) {
        // Placed at the away position before show() so that the first painted frame is already
        // below the edge.
        setGeometry(away);
        show();
        raise();
    } else {
        connect(group, &QParallelAnimationGroup::finished, this, [this] {
            // Hides only if no showMessage has presented the banner again while it was leaving.
            if (!presented_) hide();
        });
    }
    animation_ = group;
    // The group deletes itself when stopped, and the QPointer then reads null.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

bool QuorToastBanner::eventFilter(QObject* watched, QEvent* event) {
    // Keep the banner at the bottom when the host is resized.
    if (watched == parentWidget() && event->type() == QEvent::Resize && presented_) {
        // An entrance still under way would end where the old size put it: finish it now.
        if (animation_) {
            // Stopping the entrance deletes its group and leaves the fade partway, so opacity is
            // forced to full by hand.
            animation_->stop();
            static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(1.0);
        }
        setGeometry(restingGeometry());
    }
    // Passing the event on keeps the host's own resize handling intact.
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane
