#pragma once

// The root of the command line: help, version, the `help` command, the hidden
// generators of the manual page and completions, and how a command line that
// cannot be parsed is reported ("corvane: ..." with the nearest known name,
// status 2).

#include <CLI/CLI.hpp>

namespace corvane::cli {

// Before any command is registered: the help layout, -V/--version, the
// Environment section and the hidden generator options.
void prepareRootCommand(CLI::App& app);
// Parses and runs; returns the process exit status.
int runCommandLine(CLI::App& app, int argc, char** argv, const int& exitStatus);

// The message for an argument that no command or option takes: the nearest
// name of `command` to offer, when one is close.
std::string unexpectedArgumentMessage(const CLI::App& command, const std::string& commandPath, const std::string& word);

}  // namespace corvane::cli
