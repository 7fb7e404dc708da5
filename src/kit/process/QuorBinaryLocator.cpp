#include "kit/process/QuorBinaryLocator.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Where tools are commonly installed when the application's PATH is short
// (a desktop session started without the user's shell profile).
constexpr const char* kFixedDirectories[] = {"/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/snap/bin"};

// A regular file (after links) that this user may execute; a directory of the
// same name is not a tool.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> QuorBinaryLocator::locate(std::string_view name,
                                                               const std::optional<std::filesystem::path>& resourcesDirectory,
                                                               const std::vector<std::string>& extraSearchDirectories) {
    std::vector<std::filesystem::path> directories;
    if (resourcesDirectory) {
        directories.push_back(*resourcesDirectory / "bin");
        directories.push_back(*resourcesDirectory);
    }
    directories.insert(directories.end(), extraSearchDirectories.begin(), extraSearchDirectories.end());
    directories.insert(directories.end(), std::begin(kFixedDirectories), std::end(kFixedDirectories));
    if (const char* path = std::getenv("PATH")) {
        // A relative entry would make the result depend on the current directory.
        for (std::string_view entry : text::split(path, ':', true)) {
            if (entry.front() == '/') directories.emplace_back(entry);
        }
    }
    for (const auto& directory : directories) {
        const std::filesystem::path candidate = directory / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace corvane
