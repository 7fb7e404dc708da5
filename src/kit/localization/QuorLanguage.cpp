// Placeholder until the localization store lands: English raw values only.
#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

std::string_view QuorLanguage::rawValue() const {
    static constexpr std::string_view kRaw[] = {"ar", "az", "bg", "ca", "cs", "da", "de", "el", "en", "es", "fa", "fi", "fr",
                                                "he", "hi", "hr", "hu", "id", "it", "ja", "ko", "ms", "nb", "nl", "pl", "pt-BR",
                                                "pt-PT", "ro", "ru", "sk", "sv", "th", "tr", "uk", "vi", "zh-Hans", "zh-Hant"};
    return kRaw[value_];
}

QuorLanguage QuorLanguage::current() { return QuorLanguage::en; }

}  // namespace corvane
