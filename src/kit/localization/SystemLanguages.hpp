#pragma once

// The user's preferred languages as the POSIX locale environment states them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::systemlanguages {

// The entries of LANGUAGE (a colon-separated list), then the locale that
// governs messages: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
// Each entry loses its encoding (".UTF-8") and modifier ("@euro") and reads
// as a tag with hyphens ("de_DE" → "de-DE"); "C" and "POSIX" name no language.
std::vector<std::string> fromLocaleVariables(std::optional<std::string_view> language, std::optional<std::string_view> lcAll,
                                             std::optional<std::string_view> lcMessages, std::optional<std::string_view> lang);

// fromLocaleVariables with this process's environment.
std::vector<std::string> preferredLanguages();

}  // namespace corvane::systemlanguages
