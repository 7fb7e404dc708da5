#include "cli/Commands.hpp"

namespace corvane::cli {

void registerDisplayCommands(CLI::App&, int&) {}

}  // namespace corvane::cli
