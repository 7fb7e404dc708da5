#pragma once

// What the language controls show, kept apart from any toolkit: the picker,
// the globe menu button and the main menu's "Language" submenu draw these
// items and hand the chosen one back.

#include <optional>
#include <string>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

struct QuorLanguageMenuItem {
    enum class Kind { system, divider, language };
    Kind kind = Kind::divider;
    std::optional<QuorLanguage> language;  // set for language items
    std::string label;
    bool checked = false;

    friend bool operator==(const QuorLanguageMenuItem&, const QuorLanguageMenuItem&) = default;
};

// "Language" / "Dil": the picker's default title, the menu button's tooltip
// and the submenu's title.
std::string quorLanguageControlTitle(QuorLanguage language);
// The picker's title: `title` when given, else quorLanguageControlTitle.
std::string quorLanguagePickerTitle(const std::optional<std::string>& title, QuorLanguage language);

// "System Language (Deutsch)": the system item, naming the system-resolved language.
std::string quorSystemLanguageLabel(QuorLanguage language);

// The system item, a divider, then every language of sortedCases by its
// displayName. The system item is checked while following the system;
// otherwise the item of `language` is.
std::vector<QuorLanguageMenuItem> quorLanguageMenuItems(QuorLanguage language, bool followingSystem);

}  // namespace corvane
