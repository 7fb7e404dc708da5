#pragma once

#include <QColor>
#include <QFrame>

#include <string_view>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace corvane {

// The kit's card: a dark translucent rounded panel with an optional header row
// (symbol, title, then trailing widgets on the right) above its body.
class QuorGlassCard : public QFrame {
    Q_OBJECT

public:
    explicit QuorGlassCard(QWidget* parent = nullptr);

    // Shows the header with this title and symbol (no symbol when empty).
    void setTitle(const QString& title, std::string_view symbol = {}, const QColor& symbolColour = {});
    QLabel* titleLabel() const { return title_; }
    // Widgets placed at the right end of the header row.
    void addHeaderWidget(QWidget* widget);
    QHBoxLayout* header() const { return header_; }
    // Where the card's content goes.
    QVBoxLayout* body() const { return body_; }

private:
    QHBoxLayout* header_;
    QLabel* symbol_;
    QLabel* title_;
    QVBoxLayout* body_;
};

// A small rounded panel inside a card (rows, empty states): `opacity` of the primary colour.
QFrame* makeQuorPanel(double opacity = 0.05, int radius = 8, QWidget* parent = nullptr);
// A one-pixel horizontal line.
QFrame* makeQuorDivider(QWidget* parent = nullptr);
// The page of a studio tab: it fills `owner` inside a frameless scroll area that scrolls
// vertically (and sideways when `scrollsSideways`). The caller gives the page its layout.
QWidget* makeQuorScrollPage(QWidget* owner, bool scrollsSideways = false);
// The padding around a studio tab's content.
inline constexpr int quorPagePadding = 18;

// The studio's background: a dark vertical gradient under every view.
class QuorGroundBackground : public QWidget {
    Q_OBJECT

public:
    explicit QuorGroundBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvane
