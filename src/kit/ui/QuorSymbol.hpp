#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <string_view>

namespace corvane {

// The studio names its symbols as the design does ("arrow.clockwise", "wifi", ...).
// Each is drawn from a Unicode glyph in a given colour, so symbols look the same on
// every desktop, need no icon theme and can carry the success/warning/accent tints.
struct QuorSymbol {
    // The glyph that stands for `name`; a neutral dot for names without one.
    static QString glyph(std::string_view name);
    static bool isKnown(std::string_view name);
    // The symbol drawn in `colour` (textPrimary when invalid), at the usual sizes and scales.
    static QIcon icon(std::string_view name, const QColor& colour = {});
};

}  // namespace corvane
