/*
 * Turns the text adb prints into records: device lists, battery and disk dumps, ls listings,
 * package lists, and content-query rows for SMS and calls. Input is repaired to valid UTF-8 before
 * use, and lines that do not fit the expected shape are skipped rather than failing the parse.
 * Content-query output takes two steps: contentQueryRows joins continuation lines into logical
 * rows, then rowValues cuts each row at the known keys. Missing values get fallbacks: a random id,
 * "Unknown" for an address or number, or the caller's `now` for a bad date.
 */
#include "mobile/AndroidParsers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/foundation/Uuid.hpp"
#include "mobile/MobileText.hpp"

namespace corvane {
namespace {

constexpr std::string_view kRowMarker = "Row: ";
// The keys a row is read for; a value runs to the next key found in the row.
constexpr std::array<std::string_view, 7> kKeys{"_id=", "address=", "number=", "date=", "duration=", "type=", "body="};
// Indexes into kKeys and RowValues, so its order must match kKeys entry for entry.
enum Key : std::size_t { idKey, addressKey, numberKey, dateKey, durationKey, typeKey, bodyKey };
// The latest millisecond count a time point (nanoseconds in 64 bits) holds.
constexpr std::int64_t kLatestMilliseconds = std::numeric_limits<std::int64_t>::max() / 1'000'000;

std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

// The number of a "Row: N ..." line; nothing for any other line.
std::optional<std::uint64_t> rowNumber(std::string_view line) {
    const auto rest = after(line, kRowMarker);
    if (!rest) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(rest->data(), rest->data() + rest->size(), number);
    // Example: "Row: 12 _id=3" and "Row: 12" give 12, while "Row: 12x" and "Row: x" give nothing,
    // because the digits must end the line or be followed by a space.
    if (error != std::errc() || end == rest->data() || (end != rest->data() + rest->size() && *end != ' '))
        return std::nullopt;
    return number;
}

// The logical rows of a content query: each "Row: N" line with the lines that
// continue it, their breaks written "\n". A body line that itself starts with
// "Row: " begins no row unless it carries the next number of the numbering.
std::vector<std::string> contentQueryRows(std::string_view output) {
    std::vector<std::string> rows;
    // Valid text (the usual case) is read in place; only broken bytes are repaired first.
    std::string repaired;
    // `repaired` keeps the fixed text alive, since `output` and the lines split from it are views
    // into it.
    if (!utf8::isValid(output)) output = repaired = utf8::repair(output);
    std::optional<std::uint64_t> last;
    for (const auto line : text::splitLines(output)) {
        const auto number = rowNumber(line);
        // Example: after rows 0 and 1, a body line "Row: 7 hi" is not row 2, so it joins row 1
        // after a "\n". Lines before the first row are dropped.
        if (number && (!last || *number == *last + 1)) {
            rows.emplace_back(line);
            last = number;
        } else if (!rows.empty()) {
            (rows.back() += '\n') += line;
        }
    }
    return rows;
}

// The values of the known keys in one row, in the order of kKeys.
using RowValues = std::array<std::optional<std::string_view>, kKeys.size()>;

RowValues rowValues(std::string_view row) {
    RowValues values;
    const auto marker = row.find(kRowMarker);
    if (marker == std::string_view::npos) return values;
    // Skips "Row: " and the row number up to the first blank; a row with no blank has no fields.
    std::string_view rest = row.substr(marker + kRowMarker.size());
    const auto blank = rest.find_first_of(" \t");
    if (blank == std::string_view::npos) return values;
    rest = rest.substr(blank + 1);

    struct Found {
        std::size_t key, keyStart, valueStart;
    };
    std::array<Found, kKeys.size()> found{};
    std::size_t count = 0;
    // Only the first place each key appears is recorded.
    for (std::size_t k = 0; k < kKeys.size(); ++k)
        if (const auto at = rest.find(kKeys[k]); at != std::string_view::npos)
            found[count++] = {k, at, at + kKeys[k].size()};
    // Insertion sort by position: at most seven keys.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && found[j].keyStart < found[j - 1].keyStart; --j) std::swap(found[j], found[j - 1]);
    // Each value runs from the end of its key to the start of the next key found. Example: "_id=5,
    // address=+15, body=a, b" gives "5", "+15" and "a, b": blanks and one trailing comma are cut,
    // and inner commas stay.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = i + 1 < count ? found[i + 1].keyStart : rest.size();
        std::string_view value = end > found[i].valueStart ? rest.substr(found[i].valueStart, end - found[i].valueStart)
                                                           : std::string_view();
        value = text::trimBlanks(value);
        if (value.ends_with(',')) value.remove_suffix(1);
        values[found[i].key] = text::trimBlanks(value);
    }
    return values;
}

std::optional<TimePoint> millisecondsSince1970(const RowValues& values) {
    if (!values[dateKey]) return std::nullopt;
    // An integer is read first, then a decimal is tried. Example: "1000" is one second after 1970,
    // while "0", negatives and counts past kLatestMilliseconds give nothing, so callers fall back
    // to `now`.
    std::optional<std::int64_t> ms = text::parseInt64(*values[dateKey]);
    if (!ms) {
        const auto decimal = text::parseDecimal(*values[dateKey]);
        if (decimal && std::isfinite(*decimal) && *decimal > 0 && *decimal < static_cast<double>(kLatestMilliseconds))
            ms = static_cast<std::int64_t>(*decimal);
    }
    if (!ms || *ms <= 0 || *ms > kLatestMilliseconds) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(*ms)));
}

std::string valueOr(const RowValues& values, Key key, std::string_view fallback) {
    return std::string(values[key].value_or(fallback));
}

// The value as an integer; `fallback` stands in for a missing value.
std::optional<std::int64_t> integerValue(const RowValues& values, Key key, std::string_view fallback) {
    return text::parseInt64(values[key].value_or(fallback));
}

std::string rowID(const RowValues& values) {
    // A row without _id gets a random UUID, so its id differs on every parse.
    return values[idKey] ? std::string(*values[idKey]) : Uuid::random().string();
}

}  // namespace

std::vector<AndroidParsers::ParsedADBDevice> AndroidParsers::parseADBDevices(std::string_view output) {
    std::vector<ParsedADBDevice> devices;
    const std::string repaired = utf8::repair(output);
    for (const auto rawLine : text::splitLines(repaired)) {
        const std::string line = text::trim(rawLine);
        // Skips the listing's header and lines starting "*", such as the adb daemon's status
        // lines.
        if (line.empty() || line.starts_with("List of devices") || line.starts_with("*")) continue;
        const auto pieces = mobiletext::splitAtWhiteSpace(line);
        if (pieces.size() < 2) continue;
        ParsedADBDevice device;
        device.serial = pieces[0];
        device.stateToken = pieces[1];
        bool usb = false;
        for (std::size_t i = 2; i < pieces.size(); ++i) {
            if (const auto model = after(pieces[i], "model:"))
                device.modelToken = text::replaceAll(*model, "_", " ");
            else if (const auto product = after(pieces[i], "product:"))
                device.product = std::string(*product);
            else if (const auto code = after(pieces[i], "device:"))
                device.deviceCode = std::string(*code);
            else if (pieces[i].starts_with("usb:"))
                usb = true;
        }
        // Wi-Fi means a serial in host:port form or one carrying "_adb-tls-connect", unless a
        // "usb:" field says the phone is on USB.
        device.isWiFi = !usb && (device.serial.find(':') != std::string::npos ||
                                 device.serial.find("_adb-tls-connect") != std::string::npos);
        devices.push_back(std::move(device));
    }
    return devices;
}

AndroidParsers::BatteryDump AndroidParsers::parseBatteryDump(std::string_view output) {
    BatteryDump dump;
    for (const auto rawLine : text::splitLines(output)) {
        const auto line = text::trimBlanks(rawLine);
        if (const auto level = after(line, "level:")) {
            // A level that does not parse leaves the default from BatteryDump.
            if (const auto value = text::parseInt32(text::trimBlanks(*level))) dump.level = *value;
        } else if (const auto temperature = after(line, "temperature:")) {
            const auto value = text::parseDecimal(text::trimBlanks(*temperature));
            // The dump gives tenths of a degree. Example: "temperature: 315" is 31.5.
            if (value && std::isfinite(*value)) dump.tempC = *value / 10.0;
        }
    }
    return dump;
}

std::optional<AndroidParsers::DiskUsage> AndroidParsers::parseDFKilobytes(std::string_view output) {
    std::vector<std::string_view> lines;
    for (const auto rawLine : text::splitLines(output))
        if (const auto line = text::trimBlanks(rawLine); !line.empty()) lines.push_back(line);
    // i starts at 1 to skip df's header, and the first data line that parses wins. Example:
    // "/dev/x 1000 400 600 40% /data" gives 1024000 total bytes and 409600 used.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string line = utf8::repair(lines[i]);
        const auto pieces = mobiletext::splitAtWhiteSpace(line);
        if (pieces.size() < 4) continue;
        const auto total = text::parseInt64(pieces[1]);
        const auto used = text::parseInt64(pieces[2]);
        if (!total || !used || *total < 0 || *used < 0) continue;
        DiskUsage usage;
        // A count too large for bytes in 64 bits is no answer: try the next line.
        if (__builtin_mul_overflow(*total, std::int64_t{1024}, &usage.totalBytes) ||
            __builtin_mul_overflow(*used, std::int64_t{1024}, &usage.usedBytes))
            continue;
        return usage;
    }
    return std::nullopt;
}

std::vector<MobileFileEntry> AndroidParsers::parseRemoteLS(std::string_view output, std::string_view directoryPath) {
    std::string base = utf8::repair(directoryPath);
    if (!base.ends_with('/')) base += '/';
    std::vector<MobileFileEntry> entries;
    const std::string repaired = utf8::repair(output);
    for (const auto rawLine : text::splitLines(repaired)) {
        const std::string line = text::trim(rawLine);
        if (line.empty() || line.starts_with("total ")) continue;
        // At most eight pieces are cut, so the eighth holds the whole name with any inner spaces;
        // the fifth is the size, and the sixth and seventh are date and time.
        const auto pieces = mobiletext::splitAtWhiteSpace(line, 8);
        if (pieces.size() < 8) continue;
        // Symbolic links ('l') count as folders here, so they can be opened like one.
        const bool isDirectory = pieces[0].starts_with('d') || pieces[0].starts_with('l');
        const std::int64_t size = text::parseInt64(pieces[4]).value_or(0);
        std::string_view name = pieces[7];
        // A link line reads "name -> target", so only the part before the arrow is kept.
        if (const auto arrow = name.find(" -> "); arrow != std::string_view::npos) name = name.substr(0, arrow);
        if (name == "." || name == "..") continue;
        entries.emplace_back(std::string(name), base + std::string(name), isDirectory, size,
                             std::string(pieces[5]) + " " + std::string(pieces[6]));
    }
    // Folders come first, then names in case-insensitive order; the sort is stable, so equal names
    // keep adb's order.
    std::stable_sort(entries.begin(), entries.end(), [](const MobileFileEntry& a, const MobileFileEntry& b) {
        if (a.isDirectory != b.isDirectory) return a.isDirectory;
        return mobiletext::localizedCaseInsensitiveLess(a.name, b.name);
    });
    return entries;
}

std::vector<MobileAppPackage> AndroidParsers::parseInstalledPackages(std::string_view output) {
    std::vector<MobileAppPackage> packages;
    const std::string repaired = utf8::repair(output);
    for (const auto rawLine : text::splitLines(repaired)) {
        const std::string line = text::trim(rawLine);
        const auto rest = after(line, "package:");
        if (!rest) continue;
        // The last '=' splits path from name because the path itself may contain '='. Example:
        // "package:/data/app/x=y/base.apk=com.example.app" gives the name "com.example.app".
        const auto equals = rest->rfind('=');
        if (equals == std::string_view::npos) continue;
        const std::string name(rest->substr(equals + 1));
        if (name.empty()) continue;  // no package to name
        std::string displayName = name;
        const auto parts = text::split(name, '.', true);
        // The display name is the last dot segment as capitalized words, so "com.example.app"
        // shows as "App".
        if (!parts.empty()) displayName = mobiletext::capitalizedWords(parts.back());
        packages.emplace_back(name, std::move(displayName), std::string(rest->substr(0, equals)),
                              MobilePlatform::android);
    }
    // UTF-8 byte order is Unicode scalar order.
    std::stable_sort(packages.begin(), packages.end(), [](const MobileAppPackage& a, const MobileAppPackage& b) {
        return a.bundleOrPackageID < b.bundleOrPackageID;
    });
    return packages;
}

std::map<std::string, std::string> AndroidParsers::extractKeyValuePairs(std::string_view row) {
    std::map<std::string, std::string> pairs;
    const auto values = rowValues(row);
    for (std::size_t k = 0; k < kKeys.size(); ++k)
        if (values[k]) pairs.emplace(kKeys[k].substr(0, kKeys[k].size() - 1), *values[k]);
    return pairs;
}

std::vector<MobileMessageItem> AndroidParsers::parseContentQuerySMS(std::string_view output, TimePoint now) {
    std::vector<MobileMessageItem> items;
    for (const auto& row : contentQueryRows(output)) {
        const auto values = rowValues(row);
        const std::string address = valueOr(values, addressKey, "Unknown");
        // Type 2 marks a sent message; a missing type counts as 1 and a missing body is "".
        items.emplace_back("android-sms-" + rowID(values), MobileMessageSource::androidSMS, address, address,
                           integerValue(values, typeKey, "1") == 2, valueOr(values, bodyKey, ""),
                           millisecondsSince1970(values).value_or(now), false);
    }
    return items;
}

std::vector<MobileCallRecord> AndroidParsers::parseContentQueryCallLog(std::string_view output, TimePoint now) {
    std::vector<MobileCallRecord> records;
    for (const auto& row : contentQueryRows(output)) {
        const auto values = rowValues(row);
        const auto type = integerValue(values, typeKey, "1");
        // Type 2 is Outgoing and 3 is Missed; every other value, including one that does not
        // parse, is Incoming.
        const char* direction = type == 2 ? "Outgoing" : type == 3 ? "Missed" : "Incoming";
        records.emplace_back("android-call-" + rowID(values), valueOr(values, numberKey, "Unknown"), direction,
                             integerValue(values, durationKey, "0").value_or(0),
                             millisecondsSince1970(values).value_or(now));
    }
    // Newest first; a stable sort keeps adb's order among calls at the same time.
    std::stable_sort(records.begin(), records.end(),
                     [](const MobileCallRecord& a, const MobileCallRecord& b) { return a.timestamp > b.timestamp; });
    return records;
}

}  // namespace corvane
