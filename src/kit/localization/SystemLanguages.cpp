/*
 * Turns the POSIX locale variables into an ordered list of language tags: each entry of LANGUAGE
 * in turn, then one tag from the first non-empty of LC_ALL, LC_MESSAGES and LANG.
 * preferredLanguages only reads the environment and hands the four values to fromLocaleVariables,
 * which callers can also feed directly.
 */
#include "kit/localization/SystemLanguages.hpp"

#include <cstdlib>

#include "kit/foundation/Text.hpp"

namespace corvane::systemlanguages {
namespace {

std::optional<std::string> languageTag(std::string_view entry) {
    // Cutting at the first '.' or '@' drops encoding and modifier in either order, so
    // "de_DE.UTF-8" and "sr_RS@latin" become "de_DE" and "sr_RS" before underscores turn into
    // hyphens.
    entry = entry.substr(0, entry.find_first_of(".@"));
    const std::string tag = text::replaceAll(text::trimBlanks(entry), "_", "-");
    if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
    return tag;
}

std::optional<std::string_view> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

std::vector<std::string> fromLocaleVariables(std::optional<std::string_view> language, std::optional<std::string_view> lcAll,
                                             std::optional<std::string_view> lcMessages, std::optional<std::string_view> lang) {
    std::vector<std::string> tags;
    if (language) {
        for (const auto entry : text::split(*language, ':', true)) {
            if (auto tag = languageTag(entry)) tags.push_back(std::move(*tag));
        }
    }
    // Only the first non-empty variable counts, even when it gives no tag: LC_ALL=C stops the loop
    // with nothing added, and LANG is not consulted.
    for (const auto& locale : {lcAll, lcMessages, lang}) {
        if (!locale || locale->empty()) continue;
        if (auto tag = languageTag(*locale)) tags.push_back(std::move(*tag));
        break;
    }
    return tags;
}

std::vector<std::string> preferredLanguages() {
    return fromLocaleVariables(environment("LANGUAGE"), environment("LC_ALL"), environment("LC_MESSAGES"),
                               environment("LANG"));
}

}  // namespace corvane::systemlanguages
