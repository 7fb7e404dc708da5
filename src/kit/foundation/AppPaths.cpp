/*
 * Finds the running executable through the /proc/self/exe link and, from it, the resources
 * directory, trying an environment override, an installed layout and a build-tree layout in turn.
 */
#include "kit/foundation/AppPaths.hpp"

#include <cstdlib>
#include <system_error>

#include "corvane/BuildInfo.hpp"

namespace corvane::apppaths {

std::optional<std::filesystem::path> executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> resourcesDirectory() {
    std::error_code ec;
    // Only an absolute path is honored, and only when it names an existing directory; otherwise
    // the next candidate is tried.
    if (const char* env = std::getenv("CORVANE_RESOURCES_DIR"); env && env[0] == '/') {
        if (std::filesystem::is_directory(env, ec)) return std::filesystem::path(env);
    }
    if (const auto exe = executablePath()) {
        // For /usr/bin/corvane this is /usr/share/corvane.
        const auto installed = exe->parent_path().parent_path() / "share" / "corvane";
        if (std::filesystem::is_directory(installed, ec)) return installed;
        // Run from the build tree: the executable lies below the binary directory.
        const std::filesystem::path binaryDir = buildinfo::kBinaryDir;
        const auto rel = exe->lexically_relative(binaryDir);
        // An empty result means no relative path exists; a leading ".." means the executable lies
        // outside the binary directory.
        if (!rel.empty() && *rel.begin() != "..") {
            const auto source = std::filesystem::path(buildinfo::kSourceDir) / "resources";
            if (std::filesystem::is_directory(source, ec)) return source;
        }
    }
    return std::nullopt;
}

}  // namespace corvane::apppaths
