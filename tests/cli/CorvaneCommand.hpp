#pragma once

// Runs the built `corvane` program once with a private data folder.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit/process/QuorProcessRunner.hpp"

namespace corvane::testing {

// `dataHome` becomes XDG_DATA_HOME (and its parent HOME) of the run.
inline QuorProcessResult runCorvane(const std::filesystem::path& dataHome, std::vector<std::string> arguments) {
    QuorProcessRequest request;
    request.executable = std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane";
    request.arguments = std::move(arguments);
    request.environment = std::map<std::string, std::string>{{"XDG_DATA_HOME", dataHome.string()},
                                                             {"HOME", dataHome.parent_path().string()},
                                                             {"LANG", "C.UTF-8"}};
    return QuorProcessRunner::run(request);
}

}  // namespace corvane::testing
