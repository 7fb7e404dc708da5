#pragma once

// The state and actions behind QuorLanguagePicker and QuorLanguageMenuButton.

#include <functional>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/localization/QuorLanguageMenuItem.hpp"
#include "kit/localization/QuorLanguageSelection.hpp"

namespace corvane {

class QuorLanguagePickerState {
public:
    using OnSelect = std::function<void(QuorLanguage)>;

    bool isFollowingSystem() const { return isFollowingSystem_; }
    // Takes up whether the stored preference is "system" (controls call it
    // when they appear); true when that changed the state.
    bool syncFromDefaults();

    // The picker's value: `system` while following it, else `language`.
    QuorLanguageSelection selection(QuorLanguage language) const;
    // The items of both controls for the language they are given.
    std::vector<QuorLanguageMenuItem> items(QuorLanguage language) const;

    // The system item: follow the system, then report the resolved language
    // through `onSelect` without storing it over "system".
    void chooseSystem(const OnSelect& onSelect);
    // A language item: store it, stop following the system, report it.
    void chooseLanguage(QuorLanguage language, const OnSelect& onSelect);
    // Either of the above for an item of `items`; a divider does nothing.
    void choose(const QuorLanguageMenuItem& item, const OnSelect& onSelect);

private:
    bool isFollowingSystem_ = false;
};

}  // namespace corvane
