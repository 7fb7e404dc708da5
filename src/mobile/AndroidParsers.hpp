#pragma once

// Pure readers of adb's text output. They take any bytes (garbage, CRLF line
// ends, banners, text that is not UTF-8) and never throw: what does not parse
// is skipped or left absent. Every text they return is valid UTF-8.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/IsoDate.hpp"
#include "mobile/MobileAppPackage.hpp"
#include "mobile/MobileCallRecord.hpp"
#include "mobile/MobileFileEntry.hpp"
#include "mobile/MobileMessageItem.hpp"

namespace corvane {

class AndroidParsers {
public:
    // One line of `adb devices -l`.
    struct ParsedADBDevice {
        std::string serial;
        std::string stateToken;  // "device", "unauthorized", "offline", ...
        bool isWiFi = false;
        std::optional<std::string> modelToken;  // "_" written as " "
        std::optional<std::string> product;
        std::optional<std::string> deviceCode;
        friend bool operator==(const ParsedADBDevice&, const ParsedADBDevice&) = default;
    };

    struct BatteryDump {
        std::optional<int> level;
        std::optional<double> tempC;
        friend bool operator==(const BatteryDump&, const BatteryDump&) = default;
    };

    struct DiskUsage {
        std::int64_t totalBytes = 0;
        std::int64_t usedBytes = 0;
        friend bool operator==(const DiskUsage&, const DiskUsage&) = default;
    };

    static std::vector<ParsedADBDevice> parseADBDevices(std::string_view output);
    // `dumpsys battery`: "level:" and "temperature:" (tenths of a degree).
    static BatteryDump parseBatteryDump(std::string_view output);
    // `df -k`: the first data line's size and used columns, in bytes.
    static std::optional<DiskUsage> parseDFKilobytes(std::string_view output);
    // `ls -la`: folders (and links) first, each group by name, case-insensitively.
    static std::vector<MobileFileEntry> parseRemoteLS(std::string_view output, std::string_view directoryPath);
    // `pm list packages -f`: sorted by package name.
    static std::vector<MobileAppPackage> parseInstalledPackages(std::string_view output);
    // `content query` rows. A line that does not begin with "Row: " continues the
    // row before it (a message body with line breaks). Rows without a usable
    // date get `now`; rows without an id get a random one.
    static std::vector<MobileMessageItem> parseContentQuerySMS(std::string_view output, TimePoint now);
    // Newest first.
    static std::vector<MobileCallRecord> parseContentQueryCallLog(std::string_view output, TimePoint now);

    // The known keys (without "=") of one content-query row and their values.
    static std::map<std::string, std::string> extractKeyValuePairs(std::string_view row);
};

}  // namespace corvane
