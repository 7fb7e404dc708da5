#pragma once

#include <string>
#include <string_view>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// Chooses the text to show for `language`: the custom override pack first,
// English as given, Turkish when not empty, the other languages through their
// catalogs, English when nothing is found. Safe to call from any thread.
std::string quorText(std::string_view en, std::string_view tr, QuorLanguage language);
// The same with a catalog key tried before the English text (empty: no key).
std::string quorText(std::string_view en, std::string_view tr, std::string_view key, QuorLanguage language);
// In the current UI language.
std::string quorText(std::string_view en, std::string_view tr);

}  // namespace corvane
