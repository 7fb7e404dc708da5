/*
 * Displays the application version as a fixed-height, centred, monospaced capsule label. The
 * static badgeText picks the detailed display (with build) or the plain tag, and the style sheet
 * colours the capsule from the glass tokens.
 */
#include "kit/ui/QuorVersionBadge.hpp"

#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {

QuorVersionBadge::QuorVersionBadge(const QuorAppVersion& version, bool showBuild, QWidget* parent)
    : QLabel(badgeText(version, showBuild), parent) {
    constexpr int height = 20;
    setObjectName(QStringLiteral("QuorVersionBadge"));
    setAlignment(Qt::AlignCenter);
    setFixedHeight(height);
    setStyleSheet(QStringLiteral("QLabel#QuorVersionBadge { font-family: \"DejaVu Sans Mono\", monospace; font-size: 11px; "
                                 "font-weight: 600; color: %1; background: %2; border: 1px solid %3; "
                                 "border-radius: %4px; padding: 0px 8px; }")
                      .arg(quorCSSColor(QuorGlassTokens::textSecondary()), quorCSSColor(QuorGlassTokens::surface2()),
                           quorCSSColor(QuorGlassTokens::borderSubtle()))
                      .arg(height / 2));
}

QString QuorVersionBadge::badgeText(const QuorAppVersion& version, bool showBuild) {
    return toQString(showBuild ? version.detailedDisplay() : version.tag());
}

}  // namespace corvane
