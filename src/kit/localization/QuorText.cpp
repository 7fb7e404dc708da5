/*
 * Shorthand that sends every text lookup to the shared localization store.
 */
#include "kit/localization/QuorText.hpp"

#include "kit/localization/QuorLocalizationStore.hpp"

namespace corvane {

std::string quorText(std::string_view en, std::string_view tr, std::string_view key, QuorLanguage language) {
    return QuorLocalizationStore::shared().resolve(key, en, tr, language);
}

// An empty key makes the store look up by English text only.
std::string quorText(std::string_view en, std::string_view tr, QuorLanguage language) { return quorText(en, tr, {}, language); }
// Without a language, the one from QuorLanguage::current() is used at each call.
std::string quorText(std::string_view en, std::string_view tr) { return quorText(en, tr, QuorLanguage::current()); }

}  // namespace corvane
