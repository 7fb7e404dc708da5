/*
 * Keeps a following-the-system flag beside the stored preference and applies menu choices to both.
 * Controls call syncFromDefaults when they appear, then read selection and items and pass the
 * chosen item back to choose.
 */
#include "kit/localization/QuorLanguagePickerState.hpp"

namespace corvane {

bool QuorLanguagePickerState::syncFromDefaults() {
    const bool following = QuorLanguage::isFollowingSystem();
    // Returns false and changes nothing when the stored preference already agrees with the flag.
    if (following == isFollowingSystem_) return false;
    isFollowingSystem_ = following;
    return true;
}

QuorLanguageSelection QuorLanguagePickerState::selection(QuorLanguage language) const {
    return isFollowingSystem_ ? QuorLanguageSelection::system() : QuorLanguageSelection::explicitly(language);
}

std::vector<QuorLanguageMenuItem> QuorLanguagePickerState::items(QuorLanguage language) const {
    return quorLanguageMenuItems(language, isFollowingSystem_);
}

void QuorLanguagePickerState::chooseSystem(const OnSelect& onSelect) {
    isFollowingSystem_ = true;
    // The flag is set before the preference is applied; onSelect is only called from inside the
    // callback given to applyFollowSystem.
    QuorLanguage::applyFollowSystem([&] {
        if (onSelect) onSelect(QuorLanguage::systemResolved());
    });
}

void QuorLanguagePickerState::chooseLanguage(QuorLanguage language, const OnSelect& onSelect) {
    // The language is stored before the flag drops, and reported after both.
    QuorLanguage::setCurrent(language);
    isFollowingSystem_ = false;
    if (onSelect) onSelect(language);
}

void QuorLanguagePickerState::choose(const QuorLanguageMenuItem& item, const OnSelect& onSelect) {
    if (item.kind == QuorLanguageMenuItem::Kind::system) {
        chooseSystem(onSelect);
    } else if (item.language) {
        chooseLanguage(*item.language, onSelect);
    }
}

}  // namespace corvane
