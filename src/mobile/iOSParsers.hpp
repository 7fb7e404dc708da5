#pragma once

// Pure readers of the libimobiledevice tools' text output. Any bytes in, never
// a throw; every text out is valid UTF-8.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mobile/MobileAppPackage.hpp"

namespace corvane {

class iOSParsers {
public:
    // `idevice_id -l`: one UDID a line, trimmed, empty lines dropped.
    static std::vector<std::string> parseDeviceList(std::string_view output);
    // `ideviceinfo`: "Key: Value" lines split at the first ":", both sides trimmed of
    // blanks; a later key replaces an earlier one; lines without ":" are skipped.
    static std::map<std::string, std::string> parseKeyValueLines(std::string_view output);
    // `ideviceinstaller -l`: after the header line, "bundle id, version, name" with the
    // name keeping its commas and no surrounding quotes; sorted by name, case-insensitively.
    static std::vector<MobileAppPackage> parseAppList(std::string_view output);
};

}  // namespace corvane
