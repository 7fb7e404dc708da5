#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class QuorBinaryLocator {
public:
    // The first executable file named `name` that this user may trust: the resources
    // directory's "bin/" and the resources directory itself, the extra directories in
    // order, the fixed system directories, then the absolute entries of PATH. A candidate
    // that `untrustedReason` refuses is skipped and reported. Nothing is cached.
    static std::optional<std::filesystem::path> locate(
        std::string_view name,
        const std::optional<std::filesystem::path>& resourcesDirectory,
        const std::vector<std::string>& extraSearchDirectories = {});

    // Why the tool at `file` must not run as this user: the file (after its links), a
    // link on the way, or a folder holding one of them (up to the root) belongs to
    // someone other than root and this user, or others than its owner may write it. A
    // sticky folder above the one holding the file is fine (nobody can replace what
    // they do not own there). Nothing: it may run.
    static std::optional<std::string> untrustedReason(const std::filesystem::path& file);

    // Where skipped candidates are reported, each once per process; standard error
    // until set. Set it at start, before any search.
    static void setSkipReport(std::function<void(const std::string& line)> report);
};

}  // namespace corvane
