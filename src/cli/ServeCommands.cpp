#include "cli/Commands.hpp"

namespace corvane::cli {

void registerServeCommand(CLI::App&, int&) {}

}  // namespace corvane::cli
