#pragma once

// Each command family registers its subcommands on the root application.
// A command reports its process exit status through `exitStatus`.

#include <CLI/CLI.hpp>

namespace corvane::cli {

void registerServeCommand(CLI::App& app, int& exitStatus);
void registerAndroidCommands(CLI::App& app, int& exitStatus);
void registerDisplayCommands(CLI::App& app, int& exitStatus);
void registerMobileCommands(CLI::App& app, int& exitStatus);

}  // namespace corvane::cli
