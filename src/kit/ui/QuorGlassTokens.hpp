#pragma once

#include <QColor>

namespace corvane {

// The kit's colour roles. The studio draws its own dark ground, so the roles hold on
// light and dark desktop themes alike.
struct QuorGlassTokens {
    static QColor success();
    static QColor warning();
    static QColor danger();
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textMuted();
    static QColor surface1();
    static QColor surface2();
    static QColor borderSubtle();
    static QColor groundTop();
    static QColor groundBottom();
    static QColor cardFill();
};

// The maker's applications' colours; Corvane's palette is `rovuVuzez`.
struct QuorProductPalette {
    QColor accentColor;
    static QuorProductPalette rovuVuzez();
};

// "rgba(r,g,b,a)" for style sheets, alpha in 0..1 written with a dot whatever the locale.
QString quorCSSColor(const QColor& colour, double opacity = 1.0);

}  // namespace corvane
