/*
 * Turns monitor geometry into display records and picks the one to capture. Ids come from a hash
 * of each monitor's name rather than its position, so choose can still find a stored selection
 * after monitors are reordered. Titles number displays by their position in the list.
 */
#include "core/display/DisplayTargets.hpp"

#include <algorithm>

namespace corvane::displaytargets {

std::uint32_t monitorID(std::string_view name) {
    // This is 32-bit FNV-1a: start from the offset basis, then for each byte xor it in and
    // multiply by the FNV prime, wrapping modulo 2^32. Bytes are read as unsigned char, so names
    // with non-ASCII bytes hash the same where char is signed.
    std::uint32_t hash = 2166136261U;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619U;
    }
    return hash;
}

std::string title(int number, int width, int height, bool isMain) {
    std::string text = "Display " + std::to_string(number) + " (" + std::to_string(width) + "\u00D7" +
                       std::to_string(height) + ")";
    if (isMain) text += " \u00B7 Main";
    return text;
}

std::vector<DisplayTargetInfo> fromMonitors(const std::vector<MonitorGeometry>& monitors) {
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; });
    // Only the first primary monitor is main; with none, index 0 is. An empty list builds no
    // records, so the 0 is then unused.
    const std::size_t mainIndex = primary == monitors.end() ? 0 : static_cast<std::size_t>(primary - monitors.begin());
    std::vector<DisplayTargetInfo> displays;
    displays.reserve(monitors.size());
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const MonitorGeometry& m = monitors[i];
        const bool isMain = i == mainIndex;
        const int width = m.area.width;
        const int height = m.area.height;
        // Titles count from one: the third monitor becomes "Display 3".
        displays.push_back(DisplayTargetInfo{monitorID(m.name), width, height,
                                             title(static_cast<int>(i) + 1, width, height, isMain), isMain});
    }
    return displays;
}

std::optional<std::size_t> choose(const std::vector<DisplayTargetInfo>& displays,
                                  std::optional<std::uint32_t> selectedID) {
    const auto indexWhere = [&](auto predicate) -> std::optional<std::size_t> {
        const auto it = std::find_if(displays.begin(), displays.end(), predicate);
        if (it == displays.end()) return std::nullopt;
        return static_cast<std::size_t>(it - displays.begin());
    };
    if (selectedID) {
        // A stored id that matches no display, for example an unplugged monitor, falls through to
        // the main display.
        if (auto index = indexWhere([&](const auto& d) { return d.id == *selectedID; })) return index;
    }
    if (auto index = indexWhere([](const auto& d) { return d.isMain; })) return index;
    // The first entry is used only when no record is marked main.
    if (displays.empty()) return std::nullopt;
    return 0;
}

}  // namespace corvane::displaytargets
