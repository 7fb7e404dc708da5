#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/suite/QuorLiveActivityTile.hpp"
#include "kit/suite/QuorSuiteObserver.hpp"
#include "kit/suite/QuorSuiteSessionBus.hpp"

namespace corvane {

// Live tiles through a shared folder: each publisher writes
// "LiveTiles/<lower name>.json" and posts "com.halvenor.suite.telemetryUpdated";
// readers keep the tiles that are fresh and whose publisher is alive. Nothing
// here throws or reports a failure: what cannot be written or read is absent.
class QuorSuiteTelemetryBus {
public:
    // Hands one notification name to the session bus; replaceable so that what
    // is posted can be seen without a bus.
    using Poster = std::function<bool(std::string_view notificationName)>;

    // `baseDirectory` absent: $XDG_DATA_HOME/Halvenor/SuiteTelemetry.
    explicit QuorSuiteTelemetryBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt,
                                   Poster post = suitebus::post);

    static constexpr std::string_view telemetryUpdatedNotification = "com.halvenor.suite.telemetryUpdated";
    static constexpr std::string_view focusDockHoverNotification = "com.halvenor.suite.focusDockHover";

    const std::filesystem::path& baseDirectory() const { return baseDirectory_; }
    std::filesystem::path tilesDirectory() const { return baseDirectory_ / "LiveTiles"; }
    std::filesystem::path tileFile(QuorSuiteApp app) const;

    // Replaces the publisher's tile file atomically; posts the notification
    // when asked, even after a failed write.
    void publishLiveTile(const QuorLiveActivityTile& tile, bool notifyPeers) const;
    // Deletes the application's tile file; posts nothing.
    void clearLiveTile(QuorSuiteApp app) const;
    // Tiles at most `maxAgeSeconds` from `now` whose publisher process exists,
    // by priority (highest first), then newest first.
    std::vector<QuorLiveActivityTile> readLiveTiles(TimePoint now, double maxAgeSeconds) const;
    // The handler runs on the token's thread for every telemetry notification.
    std::unique_ptr<QuorSuiteObserver> observeTelemetryUpdates(std::function<void()> handler) const;

    // The signal-0 probe: the process exists, or exists but belongs to another user.
    static bool isProcessAlive(int pid);

private:
    std::filesystem::path baseDirectory_;
    Poster post_;
};

}  // namespace corvane
