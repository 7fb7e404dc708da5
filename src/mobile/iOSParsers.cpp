/*
 * Turns the text printed by the libimobiledevice tools into UDIDs, key-value maps and app
 * packages. Each parser first runs its input through utf8::repair, then splits the repaired copy
 * into lines and reads each line on its own. The three parsers share no state, so they can be
 * called in any order.
 */
#include "mobile/iOSParsers.hpp"

#include <algorithm>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "mobile/MobileText.hpp"

namespace corvane {
namespace {

// Trims blanks, then strips every leading and trailing double quote while inner quotes stay: "a"b"
// gives a"b, and a piece made only of quotes gives an empty string.
std::string withoutQuotes(std::string_view piece) {
    const std::string trimmed = text::trim(piece);
    const auto first = trimmed.find_first_not_of('"');
    if (first == std::string::npos) return {};
    return trimmed.substr(first, trimmed.find_last_not_of('"') - first + 1);
}

}  // namespace

std::vector<std::string> iOSParsers::parseDeviceList(std::string_view output) {
    std::vector<std::string> udids;
    // The lines from splitLines are views into `repaired`, so it must outlive the loop; the same
    // holds in the two parsers below.
    const std::string repaired = utf8::repair(output);
    for (const auto line : text::splitLines(repaired))
        if (std::string udid = text::trim(line); !udid.empty()) udids.push_back(std::move(udid));
    return udids;
}

std::map<std::string, std::string> iOSParsers::parseKeyValueLines(std::string_view output) {
    std::map<std::string, std::string> values;
    const std::string repaired = utf8::repair(output);
    for (const auto line : text::splitLines(repaired)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Only the first colon splits, so "Time: 12:30" gives the key Time and the value 12:30.
        values[std::string(text::trimBlanks(line.substr(0, colon)))] = std::string(text::trimBlanks(line.substr(colon + 1)));
    }
    return values;
}

std::vector<MobileAppPackage> iOSParsers::parseAppList(std::string_view output) {
    std::vector<MobileAppPackage> apps;
    const std::string repaired = utf8::repair(output);
    const auto lines = text::splitLines(repaired);
    // Starts at 1 to skip the header line, so an empty output, or one holding only the header,
    // gives no apps.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // At most three pieces, the third keeping any further commas; empty pieces do not count.
        std::vector<std::string_view> pieces;
        std::string_view rest = lines[i];
        while (!rest.empty()) {
            // Commas are skipped before each piece, so empty fields collapse: "com.x,,2.1,Maps,
            // Pro" gives com.x, 2.1 and "Maps, Pro", while "com.x,,Maps" gives only two pieces and
            // is dropped below.
            if (rest.front() == ',') {
                rest.remove_prefix(1);
                continue;
            }
            if (pieces.size() == 2) {
                pieces.push_back(rest);
                break;
            }
            const auto comma = rest.find(',');
            pieces.push_back(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        // A bare bundle ID, or a line with fewer than three non-empty pieces, is dropped.
        if (pieces.size() < 3) continue;
        std::string bundleID = withoutQuotes(pieces[0]);
        if (bundleID.empty()) continue;  // nothing to name the app by
        // The name is the quote-stripped third piece and may end up empty.
        apps.emplace_back(std::move(bundleID), withoutQuotes(pieces[2]), std::nullopt, MobilePlatform::ios);
    }
    // stable_sort keeps apps whose names compare equal in the order they were listed.
    std::stable_sort(apps.begin(), apps.end(), [](const MobileAppPackage& a, const MobileAppPackage& b) {
        return mobiletext::localizedCaseInsensitiveLess(a.displayName, b.displayName);
    });
    return apps;
}

}  // namespace corvane
