#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/AppPaths.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/MobileCoreError.hpp"

namespace corvane {

struct MobileToolOptions {
    // Searched first for the tools (as an application bundle's resources are).
    std::optional<std::filesystem::path> resourcesDirectory = apppaths::resourcesDirectory();
    // Searched before each tool's own extra folders (the command line's CORVANE_TOOL_DIRS).
    std::vector<std::string> leadingSearchDirectories;
    // A query that writes nothing for this long is cancelled; one that keeps sending (a large
    // message store) runs as long as it sends. Transfers, installs and backups have no limit:
    // they take as long as the data.
    std::chrono::milliseconds queryTimeout{20'000};
};

// Finds and runs the mobile core's external tools: no shell, no working
// directory, the inherited environment, all of standard output kept.
class MobileToolRunner {
public:
    explicit MobileToolRunner(MobileToolOptions options) : options_(std::move(options)) {}

    const MobileToolOptions& options() const { return options_; }

    // The leading folders, then `extraDirectories`, then the locator's own places.
    std::optional<std::filesystem::path> locate(std::string_view name,
                                                const std::vector<std::string>& extraDirectories) const;

    // A query: cancelled after the query limit of silence, which throws
    // MobileCoreError::commandFailed naming the tool and the limit.
    QuorProcessResult runQuery(const std::filesystem::path& tool, std::vector<std::string> arguments) const;
    // A long run (transfer, install, backup): no limit; `cancellation` may stop it.
    QuorProcessResult runLong(const std::filesystem::path& tool, std::vector<std::string> arguments,
                              std::function<void(std::string_view)> onOutput = {},
                              std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;

    // Refuses a serial or UDID that is empty, begins with "-" or holds white
    // space or control characters, before any tool sees it.
    static void checkDeviceIdentifier(std::string_view identifier);
    // Refuses a path on the phone that is empty, begins with "-" (a tool would read
    // it as an option) or holds a NUL byte.
    static void checkRemotePath(std::string_view path);
    // commandFailed with the tool's standard error, else its standard output (trimmed),
    // else a text naming the tool and its exit code.
    static MobileCoreError failure(const QuorProcessResult& result, std::string_view tool);

private:
    MobileToolOptions options_;
};

}  // namespace corvane
