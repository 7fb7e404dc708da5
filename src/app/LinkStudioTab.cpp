#include "app/LinkStudioTab.hpp"

#include <utility>

namespace corvane {

// Every enumerator has a case. The return after the switch is reached only by a value outside the
// enumeration, which maps to "devices".
std::string_view rawValue(LinkStudioTab tab) {
    switch (tab) {
        case LinkStudioTab::devices: return "devices";
        case LinkStudioTab::companion: return "companion";
        case LinkStudioTab::notifications: return "notifications";
        case LinkStudioTab::display: return "display";
        case LinkStudioTab::settings: return "settings";
    }
    return "devices";
}

// A linear search over allStudioTabs, so any tab added to the enum must also be added to that
// array to be found.
std::optional<LinkStudioTab> studioTabFromRawValue(std::string_view raw) {
    for (const auto tab : allStudioTabs)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

std::optional<LinkStudioTab> studioTabFromURLWord(std::string_view word) {
    // Several words can name one tab. For example, "qr" and "pair" both select companion, and
    // "logs" selects settings.
    static constexpr std::pair<std::string_view, LinkStudioTab> words[] = {
        {"devices", LinkStudioTab::devices},         {"android", LinkStudioTab::devices},
        {"mirror", LinkStudioTab::devices},          {"companion", LinkStudioTab::companion},
        {"qr", LinkStudioTab::companion},            {"pair", LinkStudioTab::companion},
        {"notifications", LinkStudioTab::notifications}, {"clipboard", LinkStudioTab::notifications},
        {"display", LinkStudioTab::display},         {"screen", LinkStudioTab::display},
        {"settings", LinkStudioTab::settings},       {"logs", LinkStudioTab::settings},
    };
    for (const auto& [text, tab] : words)
        if (text == word) return tab;
    return std::nullopt;
}

}  // namespace corvane
