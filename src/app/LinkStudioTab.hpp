#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

// The tabs of the studio window, in display order; the raw value is the case name.
enum class LinkStudioTab { devices, companion, notifications, display, settings };

inline constexpr std::array<LinkStudioTab, 5> allStudioTabs = {LinkStudioTab::devices, LinkStudioTab::companion,
                                                               LinkStudioTab::notifications, LinkStudioTab::display,
                                                               LinkStudioTab::settings};

std::string_view rawValue(LinkStudioTab tab);
// Exact match of the raw value, or nothing.
std::optional<LinkStudioTab> studioTabFromRawValue(std::string_view raw);
// The tab a `corvane://open` word names ("qr" → companion, "logs" → settings), compared exactly.
std::optional<LinkStudioTab> studioTabFromURLWord(std::string_view word);

}  // namespace corvane
