#pragma once

// The reference texts generated from the command definitions themselves, so
// that none is kept by hand and drifts: the corvane(1) manual page and the
// bash, zsh and fish completion scripts. The build writes them with the hidden
// `corvane --generate-man` and `--generate-completion SHELL`.

#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

namespace corvane::cli {

struct CommandReference {
    // The environment variables Corvane reads, with what each does.
    static const std::vector<std::pair<std::string, std::string>>& environmentVariables();
    // The "Environment" section of the main help.
    static std::string environmentHelp();

    static std::string manPage(const CLI::App& root, const std::string& version);
    static std::string bashCompletion(const CLI::App& root);
    static std::string zshCompletion(const CLI::App& root);
    static std::string fishCompletion(const CLI::App& root);
};

}  // namespace corvane::cli
