/*
 * Reads the current choice from the stored preference and turns a system choice into an actual
 * language.
 */
#include "kit/localization/QuorLanguageSelection.hpp"

namespace corvane {

QuorLanguageSelection QuorLanguageSelection::current() {
    return QuorLanguage::isFollowingSystem() ? system() : explicitly(QuorLanguage::current());
}

QuorLanguage QuorLanguageSelection::resolvedLanguage() const {
    return language_ ? *language_ : QuorLanguage::systemResolved();
}

}  // namespace corvane
