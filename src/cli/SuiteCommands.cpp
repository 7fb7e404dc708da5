// `corvane tiles` shows the suite's live tiles; `corvane suite send` sends a
// command to a suite application (Corvane included) as the suite's own
// applications do.

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/suite/QuorSuiteCommandBus.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace corvane::cli {
namespace {

struct TilesOptions {
    bool json = false;
    // Publishers write only when their state changes, so a quiet one keeps an
    // old timestamp; its liveness is what counts.
    double maxAgeSeconds = 86400;
};

std::string tileLine(const QuorLiveActivityTile& tile) {
    // The title language follows the process's current language, not an option.
    const auto& title = QuorLanguage::current() == QuorLanguage::tr ? tile.titleTR : tile.titleEN;
    std::string text = std::string(tile.app.rawValue()) + "  " + title + "  " + tile.primaryMetric;
    if (tile.secondaryMetric) text += " \u00B7 " + *tile.secondaryMetric;
    // The progress fraction is shown as a whole percentage with rounding. For example, 0.456
    // becomes 46%.
    if (tile.progress) text += "  " + std::to_string(static_cast<int>(std::lround(*tile.progress * 100))) + "%";
    text += "  (" + std::string(rawValue(tile.tone)) + ", priority " + std::to_string(tile.priority) + ", pid " +
            std::to_string(tile.senderPID) + ", " + isodate::format(tile.timestamp) + ")";
    return text;
}

int showTiles(const TilesOptions& options) {
    const QuorSuiteTelemetryBus bus;
    // Tiles published longer ago than maxAgeSeconds before now are left out.
    const auto tiles = bus.readLiveTiles(std::chrono::system_clock::now(), options.maxAgeSeconds);
    if (options.json) {
        auto array = nlohmann::ordered_json::array();
        // Each tile's encoded text is parsed again into ordered_json, so the key order of encode
        // is kept in the array.
        for (const auto& tile : tiles) array.push_back(nlohmann::ordered_json::parse(tile.encode()));
        // The replace handler turns invalid UTF-8 into replacement characters instead of throwing.
        std::cout << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else if (tiles.empty()) {
        std::cout << "No live tiles.\n";
    } else {
        for (const auto& tile : tiles) std::cout << text::escapeControlCharacters(tileLine(tile)) << "\n";
    }
    return 0;
}

struct SendOptions {
    std::string kind;
    std::string to;
    std::optional<std::string> payload;
    std::optional<std::string> targetName;
    std::optional<std::int32_t> targetPID;
    bool launch = false;
    bool front = false;
    double timeoutSeconds = 45;
};

// Takes any iterable whose items have rawValue and collects those names for error messages.
std::vector<std::string> known(const auto& cases) {
    std::vector<std::string> names;
    for (const auto& item : cases) names.emplace_back(item.rawValue());
    return names;
}

int sendCommand(const SendOptions& options) {
    // An unknown kind is a usage error that lists every raw kind value.
    const auto kind = QuorSuiteCommandKind::fromRawValue(options.kind);
    if (!kind) throw unknownName("command kind", "komut türü", options.kind, known(QuorSuiteCommandKind::allCases()));
    const auto target = QuorSuiteApp::named(options.to);
    if (!target) throw unknownName("suite application", "paket uygulaması", options.to, known(QuorSuiteApp::allCases()));
    const QuorSuiteCommandBus bus;
    // The sender is always this application. The empty braces leave that argument at its default,
    // and timeoutSeconds bounds the run.
    const auto result = bus.execute(*kind, QuorSuiteApp::corvane(), *target,
                                    {.targetPID = options.targetPID,
                                     .targetName = options.targetName,
                                     .payload = options.payload,
                                     .launchIfNeeded = options.launch,
                                     .bringToFront = options.front},
                                    {}, options.timeoutSeconds);
    // The tool's standard output is printed unescaped, before the escaped summary.
    if (!result.stdoutText.empty()) std::cout << result.stdoutText << "\n";
    if (result.succeeded) {
        std::cout << text::escapeControlCharacters(result.summary) << "\n";
        return 0;
    }
    std::cerr << "corvane: " << text::escapeControlCharacters(result.summary) << "\n";
    // The exit code is passed on only when it lies in 1 to 255. A code of 0, a negative code or
    // one of 256 and above becomes 1, so a failure never exits with 0.
    return result.exitCode > 0 && result.exitCode < 256 ? result.exitCode : 1;
}

}  // namespace

void registerSuiteCommands(CLI::App& app, int& exitStatus) {
    auto tilesOptions = std::make_shared<TilesOptions>();
    auto* tiles = app.add_subcommand("tiles", "Show the live tiles of the running suite applications, best first");
    tiles->add_flag("--json", tilesOptions->json, "Print the tiles as a JSON array");
    // Accepts 0, which leaves out every tile published before now.
    tiles->add_option("--max-age", tilesOptions->maxAgeSeconds, "Leave out tiles published longer ago than this (seconds)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    // Unlike send, this callback is not wrapped in reportingErrors.
    tiles->callback([tilesOptions, &exitStatus] { exitStatus = showTiles(*tilesOptions); });

    auto suite = app.add_subcommand("suite", "Talk to the other suite applications");
    // Exactly one subcommand is needed, so `suite` on its own is a usage error.
    suite->require_subcommand(1);
    auto sendOptions = std::make_shared<SendOptions>();
    auto* send = suite->add_subcommand("send", "Send a command to a suite application, e.g. "
                                               "`corvane suite send linkConnectDevice --to Corvane --payload 192.168.1.20:5555`");
    send->add_option("KIND", sendOptions->kind, "The command kind, e.g. linkConnectDevice")->required();
    send->add_option("--to", sendOptions->to, "The application that receives it, e.g. Corvane")->required();
    send->add_option("--payload", sendOptions->payload, "The command's argument text");
    send->add_option("--target-name", sendOptions->targetName, "A name the command is about");
    send->add_option("--target-pid", sendOptions->targetPID, "A process the command is about");
    send->add_flag("--launch", sendOptions->launch, "Start the application when it is installed but not running");
    send->add_flag("--front", sendOptions->front, "Bring the application's window to the front");
    // The default of 45 seconds appears in the help text. NonNegativeNumber also lets 0 through.
    send->add_option("--timeout", sendOptions->timeoutSeconds, "Seconds a command-line tool may run")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    send->callback([sendOptions, &exitStatus] { exitStatus = reportingErrors([&] { return sendCommand(*sendOptions); }); });
}

}  // namespace corvane::cli
