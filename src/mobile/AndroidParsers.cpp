#include "mobile/AndroidParsers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/foundation/Uuid.hpp"
#include "mobile/MobileText.hpp"

namespace corvane {
namespace {

constexpr std::string_view kRowMarker = "Row: ";
// The latest millisecond count a time point (nanoseconds in 64 bits) holds.
constexpr std::int64_t kLatestMilliseconds = std::numeric_limits<std::int64_t>::max() / 1'000'000;

std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

// The logical rows of a content query: each "Row: " line with the lines that continue it.
std::vector<std::string> contentQueryRows(std::string_view output) {
    std::vector<std::string> rows;
    const std::string repaired = utf8::repair(output);
    for (const auto line : text::splitLines(repaired)) {
        if (line.starts_with(kRowMarker))
            rows.emplace_back(line);
        else if (!rows.empty())
            (rows.back() += '\n') += line;
    }
    return rows;
}

std::optional<TimePoint> millisecondsSince1970(const std::map<std::string, std::string>& pairs) {
    const auto it = pairs.find("date");
    if (it == pairs.end()) return std::nullopt;
    std::optional<std::int64_t> ms = text::parseInt64(it->second);
    if (!ms) {
        const auto decimal = text::parseDecimal(it->second);
        if (decimal && std::isfinite(*decimal) && *decimal > 0 && *decimal < static_cast<double>(kLatestMilliseconds))
            ms = static_cast<std::int64_t>(*decimal);
    }
    if (!ms || *ms <= 0 || *ms > kLatestMilliseconds) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(*ms)));
}

std::string valueOr(const std::map<std::string, std::string>& pairs, const char* key, std::string_view fallback) {
    const auto it = pairs.find(key);
    return it == pairs.end() ? std::string(fallback) : it->second;
}

std::optional<std::int64_t> integerValue(const std::map<std::string, std::string>& pairs, const char* key,
                                         std::string_view fallback) {
    return text::parseInt64(valueOr(pairs, key, fallback));
}

}  // namespace

std::vector<AndroidParsers::ParsedADBDevice> AndroidParsers::parseADBDevices(std::string_view output) {
    std::vector<ParsedADBDevice> devices;
    const std::string repaired = utf8::repair(output);
    for (const auto rawLine : text::splitLines(repaired)) {
        const std::string line = text::trim(rawLine);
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
            if (const auto value = text::parseInt32(text::trimBlanks(*level))) dump.level = *value;
        } else if (const auto temperature = after(line, "temperature:")) {
            const auto value = text::parseDecimal(text::trimBlanks(*temperature));
            if (value && std::isfinite(*value)) dump.tempC = *value / 10.0;
        }
    }
    return dump;
}

std::optional<AndroidParsers::DiskUsage> AndroidParsers::parseDFKilobytes(std::string_view output) {
    std::vector<std::string_view> lines;
    for (const auto rawLine : text::splitLines(output))
        if (const auto line = text::trimBlanks(rawLine); !line.empty()) lines.push_back(line);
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
        const auto pieces = mobiletext::splitAtWhiteSpace(line, 8);
        if (pieces.size() < 8) continue;
        const bool isDirectory = pieces[0].starts_with('d') || pieces[0].starts_with('l');
        const std::int64_t size = text::parseInt64(pieces[4]).value_or(0);
        std::string_view name = pieces[7];
        if (const auto arrow = name.find(" -> "); arrow != std::string_view::npos) name = name.substr(0, arrow);
        if (name == "." || name == "..") continue;
        entries.emplace_back(std::string(name), base + std::string(name), isDirectory, size,
                             std::string(pieces[5]) + " " + std::string(pieces[6]));
    }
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
        const auto equals = rest->rfind('=');
        if (equals == std::string_view::npos) continue;
        const std::string name(rest->substr(equals + 1));
        if (name.empty()) continue;  // no package to name
        std::string displayName = name;
        const auto parts = text::split(name, '.', true);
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
    static constexpr std::array<std::string_view, 7> kKeys{"_id=",      "address=", "number=", "date=",
                                                           "duration=", "type=",    "body="};
    std::map<std::string, std::string> pairs;
    const auto marker = row.find(kRowMarker);
    if (marker == std::string_view::npos) return pairs;
    std::string_view rest = row.substr(marker + kRowMarker.size());
    const auto blank = rest.find_first_of(" \t");
    if (blank == std::string_view::npos) return pairs;
    rest = rest.substr(blank + 1);

    struct Found {
        std::string_view key;
        std::size_t keyStart, valueStart;
    };
    std::vector<Found> found;
    for (const auto key : kKeys)
        if (const auto at = rest.find(key); at != std::string_view::npos)
            found.push_back({key.substr(0, key.size() - 1), at, at + key.size()});
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.keyStart < b.keyStart; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::size_t end = i + 1 < found.size() ? found[i + 1].keyStart : rest.size();
        std::string_view value = end > found[i].valueStart ? rest.substr(found[i].valueStart, end - found[i].valueStart)
                                                           : std::string_view();
        value = text::trimBlanks(value);
        if (value.ends_with(',')) value.remove_suffix(1);
        pairs[std::string(found[i].key)] = std::string(text::trimBlanks(value));
    }
    return pairs;
}

std::vector<MobileMessageItem> AndroidParsers::parseContentQuerySMS(std::string_view output, TimePoint now) {
    std::vector<MobileMessageItem> items;
    for (const auto& row : contentQueryRows(output)) {
        const auto pairs = extractKeyValuePairs(row);
        const auto id = pairs.find("_id");
        const std::string address = valueOr(pairs, "address", "Unknown");
        items.emplace_back("android-sms-" + (id != pairs.end() ? id->second : Uuid::random().string()),
                           MobileMessageSource::androidSMS, address, address, integerValue(pairs, "type", "1") == 2,
                           valueOr(pairs, "body", ""), millisecondsSince1970(pairs).value_or(now), false);
    }
    return items;
}

std::vector<MobileCallRecord> AndroidParsers::parseContentQueryCallLog(std::string_view output, TimePoint now) {
    std::vector<MobileCallRecord> records;
    for (const auto& row : contentQueryRows(output)) {
        const auto pairs = extractKeyValuePairs(row);
        const auto id = pairs.find("_id");
        const auto type = integerValue(pairs, "type", "1");
        const char* direction = type == 2 ? "Outgoing" : type == 3 ? "Missed" : "Incoming";
        records.emplace_back("android-call-" + (id != pairs.end() ? id->second : Uuid::random().string()),
                             valueOr(pairs, "number", "Unknown"), direction,
                             integerValue(pairs, "duration", "0").value_or(0),
                             millisecondsSince1970(pairs).value_or(now));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const MobileCallRecord& a, const MobileCallRecord& b) { return a.timestamp > b.timestamp; });
    return records;
}

}  // namespace corvane
