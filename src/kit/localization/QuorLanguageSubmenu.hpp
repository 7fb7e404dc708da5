#pragma once

// The main menu's "Language" submenu, rebuilt each time it opens.

#include <functional>
#include <string>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/localization/QuorLanguageMenuItem.hpp"

namespace corvane {

class QuorLanguageSubmenu {
public:
    // `current` returns the application's language; `onSelect` receives the choice.
    QuorLanguageSubmenu(std::function<QuorLanguage()> current, std::function<void(QuorLanguage)> onSelect);

    // "Language" / "Dil" in the current language.
    std::string title() const;
    // The system item and every language of sortedCases (no divider); the
    // chosen one carries "✓ " in front of its label.
    std::vector<QuorLanguageMenuItem> items() const;
    // The system item follows the system and reports the resolved language
    // without storing it over "system"; a language item stores and reports it.
    void choose(const QuorLanguageMenuItem& item) const;

private:
    std::function<QuorLanguage()> current_;
    std::function<void(QuorLanguage)> onSelect_;
};

}  // namespace corvane
