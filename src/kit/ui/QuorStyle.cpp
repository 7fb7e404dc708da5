/*
 * Builds the studio's single style sheet and the helpers that make widgets match it. Buttons and
 * labels pick a look by setting the quorButton or quorRole property to a name from kindName or
 * roleName, which the sheet's attribute selectors match. repolish makes a changed property take
 * effect on widgets that are already polished. Symbol buttons and labels draw glyph icons from
 * QuorSymbol, and labels and tooltips keep their text plain.
 */
#include "kit/ui/QuorStyle.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

#include "kit/localization/QuorText.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorSymbol.hpp"

namespace corvane {
namespace {

// These names must match the quorRole selectors in quorStyleSheet; a value outside the enum falls
// back to primary, which has no rule of its own and so keeps the base QWidget colour.
const char* roleName(QuorTextRole role) {
    switch (role) {
        case QuorTextRole::primary: return "primary";
        case QuorTextRole::secondary: return "secondary";
        case QuorTextRole::muted: return "muted";
        case QuorTextRole::title: return "title";
        case QuorTextRole::headline: return "headline";
        case QuorTextRole::caption: return "caption";
        case QuorTextRole::caption2: return "caption2";
        case QuorTextRole::monospaced: return "monospaced";
    }
    return "primary";
}

// These names must match the quorButton selectors; a value outside the enum falls back to glass.
const char* kindName(QuorButtonKind kind) {
    switch (kind) {
        case QuorButtonKind::glass: return "glass";
        case QuorButtonKind::primary: return "primary";
        case QuorButtonKind::plain: return "plain";
    }
    return "glass";
}

// Properties read by the style sheet only take effect after a re-polish; a widget not
// polished yet takes them when it is first polished, so building views stays cheap.
void repolish(QWidget* widget) {
    // An unpolished widget has nothing to update yet, so the unpolish and polish pair is skipped.
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

// Each chunk has its own %N numbering, filled by one multi-argument arg call, so %1 names a
// different colour in each block.
QString quorStyleSheet(const QColor& accent) {
    using T = QuorGlassTokens;
    const auto c = [](const QColor& colour, double opacity = 1.0) { return quorCSSColor(colour, opacity); };
    QString sheet;
    // corvane--QuorGlassCard is the style sheet spelling of the namespaced class name, and
    // #QuorGlassCard matches the object name the card's constructor sets.
    sheet += QStringLiteral(
                 "QWidget { color: %1; font-size: 12px; }\n"
                 "QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 4px; }\n"
                 "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }\n"
                 "QFrame#QuorGlassCard, corvane--QuorGlassCard { background: %4; border: 1px solid %3; border-radius: 14px; }\n"
                 "QFrame[quorPanel=\"true\"] { background: %5; border: none; border-radius: 8px; }\n"
                 "QFrame#QuorDivider { background: %3; max-height: 1px; min-height: 1px; border: none; }\n")
                 .arg(c(T::textPrimary()), c(T::groundTop()), c(T::borderSubtle()), c(T::cardFill()), c(T::surface1()));
    sheet += QStringLiteral(
                 "QLabel[quorRole=\"secondary\"] { color: %1; }\n"
                 "QLabel[quorRole=\"muted\"] { color: %2; }\n"
                 "QLabel[quorRole=\"title\"] { font-size: 16px; font-weight: bold; }\n"
                 "QLabel[quorRole=\"headline\"] { font-size: 13px; font-weight: 600; }\n"
                 "QLabel[quorRole=\"caption\"] { font-size: 11px; color: %1; }\n"
                 "QLabel[quorRole=\"caption2\"] { font-size: 10px; color: %1; }\n"
                 "QLabel[quorRole=\"monospaced\"] { font-family: \"DejaVu Sans Mono\", monospace; font-size: 11px; color: %2; }\n")
                 .arg(c(T::textSecondary()), c(T::textMuted()));
    // Primary buttons are filled with the accent at 0.85 and use the full accent for the border
    // and on hover; a disabled primary falls back to the glass colours, and every listed input
    // shares a 2px accent focus border.
    sheet += QStringLiteral(
                 "QPushButton { padding: 5px 10px; border-radius: 8px; }\n"
                 "QPushButton[quorButton=\"glass\"] { background: %1; border: 1px solid %2; }\n"
                 "QPushButton[quorButton=\"glass\"]:hover { background: %3; }\n"
                 "QPushButton[quorButton=\"plain\"] { background: transparent; border: 1px solid transparent; padding: 3px; }\n"
                 "QPushButton[quorButton=\"plain\"]:hover { background: %1; }\n"
                 "QPushButton[quorButton=\"primary\"] { background: %4; border: 1px solid %5; color: #0b0e16; font-weight: 600; }\n"
                 "QPushButton[quorButton=\"primary\"]:hover { background: %5; }\n"
                 "QPushButton:disabled { color: %6; }\n"
                 "QPushButton[quorButton=\"primary\"]:disabled { background: %1; border-color: %2; }\n"
                 "QPushButton:focus, QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, "
                 "QCheckBox:focus, QSlider:focus, QSpinBox:focus { border: 2px solid %7; }\n")
                 .arg(c(T::surface1()), c(T::borderSubtle()), c(T::surface2()), c(accent, 0.85), c(accent), c(T::textMuted()),
                      c(accent));
    // Text selection uses the accent at 0.45, and a combo's drop-down list sits on the opaque
    // ground top colour so the content behind it does not show through.
    sheet += QStringLiteral(
                 "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background: %1; border: 1px solid %2; "
                 "border-radius: 7px; padding: 4px 6px; selection-background-color: %3; }\n"
                 "QComboBox QAbstractItemView { background: %4; border: 1px solid %2; selection-background-color: %3; }\n"
                 "QCheckBox { spacing: 8px; padding: 2px; border: 2px solid transparent; border-radius: 6px; }\n"
                 "QSlider::groove:horizontal { height: 4px; background: %5; border-radius: 2px; }\n"
                 "QSlider::handle:horizontal { width: 14px; margin: -6px 0; background: %6; border-radius: 7px; }\n"
                 "QProgressBar { background: %1; border: 1px solid %2; border-radius: 4px; max-height: 6px; }\n"
                 "QProgressBar::chunk { background: %6; border-radius: 3px; }\n")
                 .arg(c(T::surface1()), c(T::borderSubtle()), c(accent, 0.45), c(T::groundTop()), c(T::surface2()), c(accent));
    return sheet;
}

void applyQuorButtonStyle(QAbstractButton* button, QuorButtonKind kind, const QColor& tint) {
    // The value is a name from kindName, matched by the quorButton selectors of the shared sheet.
    button->setProperty("quorButton", kindName(kind));
    // Only a primary button with a valid tint gets its own sheet, which replaces the accent fill
    // with the tint at 0.85 and the border with the full tint.
    if (kind == QuorButtonKind::primary && tint.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-color: %2; }")
                                  .arg(quorCSSColor(tint, 0.85), quorCSSColor(tint)));
    else if (!button->styleSheet().isEmpty())
        button->setStyleSheet({});
    button->setCursor(Qt::PointingHandCursor);
    // Repolish so that a changed kind shows at once on a button already on screen.
    repolish(button);
}

QPushButton* makeQuorButton(QuorButtonKind kind, std::string_view symbol, const QString& text, QWidget* parent,
                            const QColor& symbolColour) {
    auto* button = new QPushButton(text, parent);
    // With an empty symbol no icon is set, so the button shows text only.
    if (!symbol.empty()) setQuorButtonSymbol(button, symbol, symbolColour);
    // No tint is passed, so a primary button takes the accent from the shared sheet.
    applyQuorButtonStyle(button, kind);
    return button;
}

QPushButton* makeQuorIconButton(std::string_view symbol, const QString& accessibleName, QWidget* parent,
                                QuorButtonKind kind, const QColor& symbolColour) {
    // The empty text leaves only the icon, so the tooltip and the accessible name carry the
    // meaning.
    auto* button = makeQuorButton(kind, symbol, {}, parent, symbolColour);
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    return button;
}

void setQuorButtonSymbol(QAbstractButton* button, std::string_view symbol, const QColor& symbolColour) {
    // An invalid colour makes QuorSymbol use the primary text colour; icons are drawn at 14 by 14.
    button->setIcon(QuorSymbol::icon(symbol, symbolColour));
    button->setIconSize(QSize(14, 14));
}

QLabel* makeQuorLabel(const QString& text, QuorTextRole role, QWidget* parent) {
    auto* label = new QLabel(parent);
    // No view shows markup; texts from phones must not be read as such.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // A new label is not polished yet, so repolish does nothing here and the role applies at first
    // polish.
    setQuorTextRole(label, role);
    return label;
}

QString quorPlainToolTip(const QString& text) {
    // convertFromPlainText escapes the text and wraps it as rich text, so markup-like content
    // shows literally; an empty text stays empty, and Qt shows no tooltip for it.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setQuorTextRole(QLabel* label, QuorTextRole role) {
    // The value is a name from roleName, and repolish applies it to a label that is already shown.
    label->setProperty("quorRole", roleName(role));
    repolish(label);
}

QLabel* makeQuorSymbolLabel(std::string_view symbol, const QColor& colour, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    setQuorSymbolLabel(label, symbol, colour, pixelSize);
    return label;
}

void setQuorSymbolLabel(QLabel* label, std::string_view symbol, const QColor& colour, int pixelSize) {
    const QSize size(pixelSize, pixelSize);
    // Passing the label's device pixel ratio keeps the glyph sharp on high-density screens; at
    // pixelSize 16 the glyph is painted 12 logical pixels high.
    label->setPixmap(QuorSymbol::icon(symbol, colour).pixmap(size, label->devicePixelRatioF()));
    // A fixed size stops the layout from stretching the label around the pixmap.
    label->setFixedSize(size);
    // The symbol name becomes the accessible name; it is read with an explicit length because a
    // string_view need not end in a null.
    label->setAccessibleName(QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
}

QString quorUIText(std::string_view en, std::string_view tr, QuorLanguage language) {
    // quorText picks the text, and its std::string result is converted as UTF-8.
    return QString::fromStdString(quorText(en, tr, language));
}

QString toQString(std::string_view text) {
    // The explicit length lets views into larger strings convert without reading past their end.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace corvane
