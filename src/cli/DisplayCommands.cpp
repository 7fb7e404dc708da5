// `corvane displays`: the monitors the wireless display can stream, one per line
// as "<id><TAB><title>", the id being what a display selection stores; with
// --json an array of {"id", "title"}.

#include <iostream>
#include <memory>
#include <string>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"

namespace corvane::cli {
namespace {

int runDisplays(bool json) {
    if (!WirelessDisplayStreamService::hasScreenRecordingPermission()) {
        std::cerr << "corvane: " << WirelessDisplayError::permissionDenied().errorDescription() << "\n";
        return 1;
    }
    const auto displays = WirelessDisplayStreamService::listDisplays();
    if (displays.empty()) {
        std::cerr << "corvane: " << WirelessDisplayError::noDisplayAvailable().errorDescription() << "\n";
        return 1;
    }
    if (json) {
        auto list = nlohmann::json::array();
        for (const DisplayTargetInfo& display : displays) list.push_back({{"id", display.id}, {"title", display.title}});
        printJSON(list);
        return 0;
    }
    for (const DisplayTargetInfo& display : displays) {
        std::cout << std::to_string(display.id) + '\t' + display.title + '\n';
    }
    return 0;
}

}  // namespace

void registerDisplayCommands(CLI::App& app, int& exitStatus) {
    CLI::App* displays = app.add_subcommand("displays", "List the monitors that can be streamed as a wireless display");
    auto json = std::make_shared<bool>(false);
    displays->add_flag("--json", *json, "Print a JSON array of {\"id\", \"title\"}");
    setExamples(displays, {"corvane displays", "corvane serve --display 1"});
    displays->callback([&exitStatus, json] { exitStatus = runDisplays(*json); });
}

}  // namespace corvane::cli
