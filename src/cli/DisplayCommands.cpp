// `corvane displays`: the monitors the wireless display can stream, one per line
// as "<id><TAB><title>", the id being what a display selection stores.

#include <iostream>
#include <string>

#include "cli/Commands.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"

namespace corvane::cli {
namespace {

int runDisplays() {
    if (!WirelessDisplayStreamService::hasScreenRecordingPermission()) {
        std::cerr << "corvane: " << WirelessDisplayError::permissionDenied().errorDescription() << "\n";
        return 1;
    }
    const auto displays = WirelessDisplayStreamService::listDisplays();
    if (displays.empty()) {
        std::cerr << "corvane: " << WirelessDisplayError::noDisplayAvailable().errorDescription() << "\n";
        return 1;
    }
    for (const DisplayTargetInfo& display : displays) {
        std::cout << std::to_string(display.id) + '\t' + display.title + '\n';
    }
    return 0;
}

}  // namespace

void registerDisplayCommands(CLI::App& app, int& exitStatus) {
    CLI::App* displays = app.add_subcommand("displays", "List the monitors that can be streamed as a wireless display");
    displays->callback([&exitStatus] { exitStatus = runDisplays(); });
}

}  // namespace corvane::cli
