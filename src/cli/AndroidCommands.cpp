#include "cli/Commands.hpp"

namespace corvane::cli {

void registerAndroidCommands(CLI::App&, int&) {}

}  // namespace corvane::cli
