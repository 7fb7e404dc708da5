// `corvane displays`: the monitors the wireless display can stream, one per line
// as "<id><TAB><title>", the id being what a display selection stores; with
// --json an array of {"id", "title"}. The capture source is chosen as for
// `serve --display`: --capture, else the stored setting, else by the kind of session.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"
#include "core/models/WirelessDisplayConfig.hpp"
#include "core/store/LinkStore.hpp"

namespace corvane::cli {
namespace {

int runDisplays(bool json, const std::optional<std::string>& capture) {
    const std::optional<DisplayCaptureSource> source =
        capture ? displayCaptureSourceNamed(*capture) : LinkStore().loadSettings().displayConfig.captureSource;
    if (!WirelessDisplayStreamService::hasScreenRecordingPermission(source)) {
        std::cerr << "corvane: " << WirelessDisplayError::permissionDenied().errorDescription() << "\n";
        return 1;
    }
    const auto displays = WirelessDisplayStreamService::listDisplays(source);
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
    auto capture = std::make_shared<std::optional<std::string>>();
    displays->add_flag("--json", *json, "Print a JSON array of {\"id\", \"title\"}");
    displays->add_option("--capture", *capture,
                         "List what this source can capture: portal (the screen picked in the desktop's sharing "
                         "dialog) or x11; by default as `serve --display` chooses")
        ->check(CLI::IsMember(displayCaptureSourceNames()));
    setExamples(displays, {"corvane displays", "corvane displays --capture x11", "corvane serve --display 1"});
    displays->callback([&exitStatus, json, capture] { exitStatus = runDisplays(*json, *capture); });
}

}  // namespace corvane::cli
