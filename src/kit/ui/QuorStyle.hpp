#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

#include "kit/localization/QuorLanguage.hpp"

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace corvane {

// The button looks of the kit: glass (bordered, translucent), primary (filled with the
// tint, "bordered prominent") and plain (borderless icon or text).
enum class QuorButtonKind { glass, primary, plain };

// Text roles of labels; the style sheet gives each its colour and size.
enum class QuorTextRole { primary, secondary, muted, title, headline, caption, caption2, monospaced };

// The one style sheet of the studio window and the popover. Widgets pick their look
// through the dynamic properties "quorButton", "quorRole" and "quorTint" it matches.
QString quorStyleSheet(const QColor& accent);

// Applies the kit's look to a button; `tint` colours primary buttons (the accent when invalid).
void applyQuorButtonStyle(QAbstractButton* button, QuorButtonKind kind, const QColor& tint = {});
// A button with a symbol and a text (either may be empty). An icon-only button gets
// `accessibleName` as its tooltip and its name for screen readers.
QPushButton* makeQuorButton(QuorButtonKind kind, std::string_view symbol, const QString& text,
                            QWidget* parent = nullptr, const QColor& symbolColour = {});
QPushButton* makeQuorIconButton(std::string_view symbol, const QString& accessibleName, QWidget* parent = nullptr,
                                QuorButtonKind kind = QuorButtonKind::glass, const QColor& symbolColour = {});
// Gives a button a new symbol (colour as above), e.g. when its state changes.
void setQuorButtonSymbol(QAbstractButton* button, std::string_view symbol, const QColor& symbolColour = {});

QLabel* makeQuorLabel(const QString& text, QuorTextRole role, QWidget* parent = nullptr);
// A tooltip that shows `text` as written: Qt reads a tooltip that looks like markup as
// markup, and texts from phones and the PC must not be.
QString quorPlainToolTip(const QString& text);
void setQuorTextRole(QLabel* label, QuorTextRole role);
// A label showing a symbol at `pixelSize` in `colour`.
QLabel* makeQuorSymbolLabel(std::string_view symbol, const QColor& colour, int pixelSize = 16,
                            QWidget* parent = nullptr);
void setQuorSymbolLabel(QLabel* label, std::string_view symbol, const QColor& colour, int pixelSize = 16);

// The text for `language` as a QString (English and Turkish given, others by catalog).
QString quorUIText(std::string_view en, std::string_view tr, QuorLanguage language);
QString toQString(std::string_view text);

}  // namespace corvane
