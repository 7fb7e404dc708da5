#pragma once

#include <optional>
#include <string>

namespace corvane {

// Where the mobile command-line tools were found; absent when not installed.
struct MobileToolchainStatus {
    std::optional<std::string> adbPath;
    std::optional<std::string> scrcpyPath;
    std::optional<std::string> ideviceIdPath;
    std::optional<std::string> ideviceInfoPath;
    std::optional<std::string> ideviceBackup2Path;
    std::optional<std::string> ideviceInstallerPath;

    // Listing, inspecting and backing up iPhones works; the app list tool is not required.
    bool hasFulliOSToolchain() const { return ideviceIdPath && ideviceInfoPath && ideviceBackup2Path; }

    friend bool operator==(const MobileToolchainStatus&, const MobileToolchainStatus&) = default;
};

}  // namespace corvane
