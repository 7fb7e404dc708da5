/*
 * Converts between the raw camel-case names of hardware keys and presets and the lower-case
 * hyphenated forms shown in help, resolves what a user typed to a raw name, and picks the closest
 * candidate for a typo. nearest scores candidates with distance, an optimal string alignment edit
 * distance with ASCII case folded, and accepts one only within a limit that grows with the typed
 * length.
 */
#include "cli/CommandNames.hpp"

#include <algorithm>
#include <limits>

#include "core/android/AndroidHardwareKey.hpp"
#include "core/models/ScrcpyPreset.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::cli::names {
namespace {

// Optimal string alignment distance over bytes, ASCII case ignored.
std::size_t distance(std::string_view a, std::string_view b) {
    // The table holds (|x|+1)×(|y|+1) entries; nearest caps typed at 64 bytes, which bounds it.
    const std::string x = text::asciiLower(a), y = text::asciiLower(b);
    std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
    for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // An adjacent swap costs one edit: "sl" to "ls" comes out as 1 instead of the 2 that
            // two substitutions would give.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

}  // namespace

std::string hyphenated(std::string_view rawName) {
    std::string name;
    for (std::size_t i = 0; i < rawName.size(); ++i) {
        const char c = rawName[i];
        // Only ASCII capitals split words; a capital at position 0 is just lowered, and runs split
        // per letter, so "URL" becomes "u-r-l".
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) name += '-';
            name += static_cast<char>(c - 'A' + 'a');
        } else {
            name += c;
        }
    }
    return name;
}

std::vector<std::string> hyphenated(const std::vector<std::string>& rawNames) {
    std::vector<std::string> shown;
    for (const auto& name : rawNames) shown.push_back(hyphenated(name));
    return shown;
}

std::vector<std::string> keyNames() {
    std::vector<std::string> names;
    for (const auto key : AndroidHardwareKey::allCases) names.emplace_back(AndroidHardwareKey(key).rawValue());
    return names;
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const auto preset : ScrcpyPreset::allCases) names.emplace_back(ScrcpyPreset(preset).rawValue());
    return names;
}

std::optional<std::string> match(std::string_view typed, const std::vector<std::string>& rawNames) {
    // The first name in list order wins, and the raw spelling is returned whichever form was
    // typed.
    for (const auto& raw : rawNames)
        if (text::equalsIgnoringAsciiCase(typed, raw) || text::equalsIgnoringAsciiCase(typed, hyphenated(raw)))
            return raw;
    return std::nullopt;
}

std::optional<std::string> nearest(std::string_view typed, const std::vector<std::string>& candidates) {
    // Long inputs are no typing mistakes of a command name; the table stays small.
    if (typed.empty() || typed.size() > 64) return std::nullopt;
    // At least two edits, or a third of the length: "lss" allows 2 and a 12-byte word allows 4.
    const std::size_t limit = std::max<std::size_t>(2, typed.size() / 3);
    std::optional<std::string> best;
    std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
    for (const auto& candidate : candidates) {
        const std::size_t d = distance(typed, candidate);
        // The strict < keeps the earlier candidate on a tie; with no candidate within the limit
        // the result stays empty.
        if (d <= limit && d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace corvane::cli::names
