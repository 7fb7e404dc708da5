#pragma once

#include <filesystem>
#include <optional>

namespace corvane::apppaths {

// The application's resources directory (what a bundle's resources are on
// other systems): $CORVANE_RESOURCES_DIR when set; else <prefix>/share/corvane
// next to the running executable's <prefix>/bin; else the source tree's
// "resources" folder when running from a build tree. Nothing when none exists.
std::optional<std::filesystem::path> resourcesDirectory();

// The running executable (/proc/self/exe).
std::optional<std::filesystem::path> executablePath();

}  // namespace corvane::apppaths
