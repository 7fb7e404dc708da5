#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class QuorBinaryLocator {
public:
    // The first executable file named `name`: the resources directory's "bin/"
    // and the resources directory itself, the extra directories in order, the
    // fixed system directories, then the absolute entries of PATH. Nothing is cached.
    static std::optional<std::filesystem::path> locate(
        std::string_view name,
        const std::optional<std::filesystem::path>& resourcesDirectory,
        const std::vector<std::string>& extraSearchDirectories = {});
};

}  // namespace corvane
