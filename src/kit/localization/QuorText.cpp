// Placeholder until the localization store lands.
#include "kit/localization/QuorText.hpp"

namespace corvane {

std::string quorText(std::string_view en, std::string_view tr, std::string_view, QuorLanguage language) {
    if (language == QuorLanguage::tr && !tr.empty()) return std::string(tr);
    return std::string(en);
}

std::string quorText(std::string_view en, std::string_view tr, QuorLanguage language) { return quorText(en, tr, {}, language); }
std::string quorText(std::string_view en, std::string_view tr) { return quorText(en, tr, QuorLanguage::current()); }

}  // namespace corvane
