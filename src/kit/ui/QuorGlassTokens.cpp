/*
 * Holds the kit's fixed colour values and turns a colour into style sheet text. Each token returns
 * a new QColor, and quorCSSColor scales that colour's alpha by an opacity and prints it with a dot
 * for the style sheets built elsewhere.
 */
#include "kit/ui/QuorGlassTokens.hpp"

#include <QString>

#include <algorithm>
#include <cmath>

namespace corvane {

QColor QuorGlassTokens::success() { return {52, 211, 153}; }
QColor QuorGlassTokens::warning() { return {251, 176, 64}; }
QColor QuorGlassTokens::danger() { return {248, 113, 113}; }
QColor QuorGlassTokens::textPrimary() { return {241, 245, 249}; }
QColor QuorGlassTokens::textSecondary() { return {184, 194, 208}; }
QColor QuorGlassTokens::textMuted() { return {134, 146, 164}; }
// Alpha here is out of 255, so 18 prints as 0.071 through quorCSSColor.
QColor QuorGlassTokens::surface1() { return {255, 255, 255, 18}; }
QColor QuorGlassTokens::surface2() { return {255, 255, 255, 30}; }
QColor QuorGlassTokens::borderSubtle() { return {255, 255, 255, 36}; }
QColor QuorGlassTokens::groundTop() { return {20, 26, 38}; }
QColor QuorGlassTokens::groundBottom() { return {11, 14, 22}; }
QColor QuorGlassTokens::cardFill() { return {30, 38, 54, 215}; }

QuorProductPalette QuorProductPalette::rovuVuzez() { return {QColor(102, 217, 239)}; }

QString quorCSSColor(const QColor& colour, double opacity) {
    // The colour's own alpha is multiplied, not replaced: opacity 0.85 on an opaque accent gives
    // milli 850.
    const double alpha = std::clamp(colour.alphaF() * opacity, 0.0, 1.0);
    // Whole thousandths keep the text free of locale decimal separators.
    const int milli = static_cast<int>(std::lround(alpha * 1000));
    // The remainder is padded to three digits, so milli 50 prints 0.050 and milli 1000 prints
    // 1.000.
    return QStringLiteral("rgba(%1,%2,%3,%4.%5)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(milli / 1000)
        .arg(milli % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace corvane
