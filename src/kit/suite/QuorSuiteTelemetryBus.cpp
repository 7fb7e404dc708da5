/*
 * Shares live activity tiles between suite applications as one JSON file per application in a
 * tiles folder. By default that folder sits under the same base directory as the command bus.
 * publishLiveTile writes a tile atomically and can post the update notification through the
 * injected poster. readLiveTiles gathers recent tiles from processes still alive, best first.
 * observeTelemetryUpdates listens for that notification.
 */
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/suite/QuorSuiteCommandBus.hpp"
#include "kit/suite/SuiteFiles.hpp"

namespace corvane {

QuorSuiteTelemetryBus::QuorSuiteTelemetryBus(std::optional<std::filesystem::path> baseDirectory, Poster post)
    : baseDirectory_(baseDirectory.value_or(QuorSuiteCommandBus::defaultBaseDirectory())), post_(std::move(post)) {}

std::filesystem::path QuorSuiteTelemetryBus::tileFile(QuorSuiteApp app) const {
    return tilesDirectory() / (app.lowerName() + ".json");
}

void QuorSuiteTelemetryBus::publishLiveTile(const QuorLiveActivityTile& tile, bool notifyPeers) const {
    std::error_code ec;
    // A creation error is dropped here; the write below is attempted either way.
    std::filesystem::create_directories(tilesDirectory(), ec);
    files::writeAtomically(tileFile(tile.app), tile.encode());
    if (notifyPeers) post_(telemetryUpdatedNotification);
}

void QuorSuiteTelemetryBus::clearLiveTile(QuorSuiteApp app) const {
    std::error_code ec;
    // The error code absorbs every failure, including a file that is already gone.
    std::filesystem::remove(tileFile(app), ec);
}

bool QuorSuiteTelemetryBus::isProcessAlive(int pid) {
    // Signal 0 only checks that the process exists. EPERM means it exists but belongs to another
    // user, so it still counts as alive. A pid of 0 or below would address a process group, hence
    // the pid > 0 test.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::vector<QuorLiveActivityTile> QuorSuiteTelemetryBus::readLiveTiles(TimePoint now, double maxAgeSeconds) const {
    std::vector<QuorLiveActivityTile> tiles;
    std::error_code ec;
    std::filesystem::directory_iterator it(tilesDirectory(), ec);
    if (ec) return tiles;
    for (const auto& entry : it) {
        const auto name = entry.path().filename().string();
        // Skips dot-files and any name whose extension is not .json in some letter case.
        if (name.starts_with('.') || !text::equalsIgnoringAsciiCase(entry.path().extension().string(), ".json")) continue;
        const auto bytes = suitefiles::readOwnFile(entry.path(), QuorLiveActivityTile::maxEncodedBytes);
        if (!bytes) continue;
        auto tile = QuorLiveActivityTile::decode(*bytes);
        if (!tile) continue;
        // The absolute value also admits tiles dated ahead of now: with now at 100 s and a tile at
        // 103 s, the age is 3.
        const double age = std::abs(std::chrono::duration<double>(now - tile->timestamp).count());
        if (age <= maxAgeSeconds && isProcessAlive(tile->senderPID)) tiles.push_back(std::move(*tile));
    }
    // Higher priority comes first, then the newer timestamp. stable_sort keeps directory order for
    // full ties.
    std::stable_sort(tiles.begin(), tiles.end(), [](const QuorLiveActivityTile& a, const QuorLiveActivityTile& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        return a.timestamp > b.timestamp;
    });
    return tiles;
}

std::unique_ptr<QuorSuiteObserver> QuorSuiteTelemetryBus::observeTelemetryUpdates(std::function<void()> handler) const {
    return std::make_unique<QuorSuiteObserver>(std::string(telemetryUpdatedNotification), std::move(handler));
}

}  // namespace corvane
