/*
 * Builds the labels and item lists that the language controls draw; texts go through quorText in
 * the language given, except language items, which use each candidate's displayName.
 */
#include "kit/localization/QuorLanguageMenuItem.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

std::string quorLanguageControlTitle(QuorLanguage language) { return quorText("Language", "Dil", language); }

std::string quorLanguagePickerTitle(const std::optional<std::string>& title, QuorLanguage language) {
    // A given title is used as is, even when it is empty.
    return title ? *title : quorLanguageControlTitle(language);
}

std::string quorSystemLanguageLabel(QuorLanguage language) {
    return quorText("System Language", "Sistem Dili", language) + " (" +
           std::string(QuorLanguage::systemResolved().nativeName()) + ")";
}

std::vector<QuorLanguageMenuItem> quorLanguageMenuItems(QuorLanguage language, bool followingSystem) {
    std::vector<QuorLanguageMenuItem> items;
    // Room for the system item, the divider and one item for each language.
    items.reserve(QuorLanguage::caseCount + 2);
    items.push_back({QuorLanguageMenuItem::Kind::system, std::nullopt, quorSystemLanguageLabel(language), followingSystem});
    items.push_back({QuorLanguageMenuItem::Kind::divider, std::nullopt, {}, false});
    for (const QuorLanguage candidate : QuorLanguage::sortedCases()) {
        // At most one item is checked: the system item while following the system, otherwise the
        // item equal to `language`.
        items.push_back({QuorLanguageMenuItem::Kind::language, candidate, candidate.displayName(),
                         !followingSystem && candidate == language});
    }
    return items;
}

}  // namespace corvane
