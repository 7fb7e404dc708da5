/*
 * Builds the kit's card, panel, divider, scroll page and gradient background widgets.
 * QuorGlassCard stacks a header row above a body column; the header's symbol and title stay hidden
 * until setTitle fills them, and widgets added later land after the header's stretch. The panel
 * and divider take their look from style sheet rules matched by property or object name, while the
 * background paints its own gradient.
 */
#include "kit/ui/QuorGlassCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {

QuorGlassCard::QuorGlassCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("QuorGlassCard"));
    // Margins of 16 by 14 and spacing 10 apply to the whole card; the header layout is added
    // before the body, so it sits on top.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);
    header_ = new QHBoxLayout;
    header_->setSpacing(8);
    symbol_ = new QLabel(this);
    title_ = makeQuorLabel({}, QuorTextRole::headline, this);
    header_->addWidget(symbol_);
    header_->addWidget(title_);
    // The stretch is added before any addHeaderWidget call, so those widgets are pushed to the
    // right end of the row.
    header_->addStretch(1);
    outer->addLayout(header_);
    symbol_->hide();
    title_->hide();
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    outer->addLayout(body_);
}

void QuorGlassCard::setTitle(const QString& title, std::string_view symbol, const QColor& symbolColour) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
    // An empty symbol leaves the old pixmap in place and only hides the label.
    if (!symbol.empty()) setQuorSymbolLabel(symbol_, symbol, symbolColour, 16);
    symbol_->setVisible(!symbol.empty());
    setAccessibleName(title);
}

void QuorGlassCard::addHeaderWidget(QWidget* widget) { header_->addWidget(widget); }

QFrame* makeQuorPanel(double opacity, int radius, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setProperty("quorPanel", true);
    // A widget's own sheet overrides the shared quorPanel rule, so each panel gets its own opacity
    // and radius; with the defaults the background is rgba(255,255,255,0.050).
    panel->setStyleSheet(QStringLiteral("QFrame[quorPanel=\"true\"] { background: %1; border-radius: %2px; }")
                             .arg(quorCSSColor(QColor(255, 255, 255), opacity))
                             .arg(radius));
    return panel;
}

QFrame* makeQuorDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    // The QFrame#QuorDivider rule in quorStyleSheet matches this object name to give the line its
    // colour and its one-pixel height.
    line->setObjectName(QStringLiteral("QuorDivider"));
    line->setFrameShape(QFrame::NoFrame);
    return line;
}

QWidget* makeQuorScrollPage(QWidget* owner, bool scrollsSideways) {
    // The layout is installed on owner, so owner must not already have one.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    // A resizable widget follows the viewport's size, so the page's layout stretches to the
    // visible width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (!scrollsSideways) scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    return page;
}

QuorGroundBackground::QuorGroundBackground(QWidget* parent) : QWidget(parent) {
    // With no styled or auto-filled background, nothing paints this widget except paintEvent.
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
}

void QuorGroundBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, QuorGlassTokens::groundTop());
    gradient.setColorAt(1, QuorGlassTokens::groundBottom());
    painter.fillRect(rect(), gradient);
}

}  // namespace corvane
