/*
 * Builds the main menu's language submenu from the shared menu items, and applies a chosen item to
 * the stored preference before reporting it.
 */
#include "kit/localization/QuorLanguageSubmenu.hpp"

#include <algorithm>

namespace corvane {

QuorLanguageSubmenu::QuorLanguageSubmenu(std::function<QuorLanguage()> current, std::function<void(QuorLanguage)> onSelect)
    : current_(std::move(current)), onSelect_(std::move(onSelect)) {}

std::string QuorLanguageSubmenu::title() const { return quorLanguageControlTitle(current_()); }

std::vector<QuorLanguageMenuItem> QuorLanguageSubmenu::items() const {
    // Whether the system is followed is read from the stored preference each time, not from a
    // picker's state.
    auto items = quorLanguageMenuItems(current_(), QuorLanguage::isFollowingSystem());
    // The main menu gets the system item followed directly by the languages.
    std::erase_if(items, [](const QuorLanguageMenuItem& item) { return item.kind == QuorLanguageMenuItem::Kind::divider; });
    for (auto& item : items) {
        // The check shows only in the label; `checked` stays set as well.
        if (item.checked) item.label = "✓ " + item.label;
    }
    return items;
}

void QuorLanguageSubmenu::choose(const QuorLanguageMenuItem& item) const {
    const auto report = [this](QuorLanguage language) {
        if (onSelect_) onSelect_(language);
    };
    if (item.kind == QuorLanguageMenuItem::Kind::system) {
        // The resolved system language is reported from inside the callback and is not stored with
        // setCurrent.
        QuorLanguage::applyFollowSystem([&] { report(QuorLanguage::systemResolved()); });
    } else if (item.language) {
        QuorLanguage::setCurrent(*item.language);
        report(*item.language);
    }
}

}  // namespace corvane
