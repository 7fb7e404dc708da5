#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/companion/CompanionExchange.hpp"
#include "core/companion/CompanionStreamHub.hpp"

namespace corvane {

class CompanionRouteTable;

// The wireless display: the display mode, the latest captured frame, the MJPEG
// viewers it is pushed to, the single-image snapshot and the viewer page. Thread-safe.
class CompanionDisplay {
public:
    // What the feature tells its owner; called outside the feature's lock.
    struct Reports {
        // An event for the open event streams; `payloadJSON` is one line of JSON.
        std::function<void(std::string_view name, std::string_view payloadJSON)> publish;
    };

    CompanionDisplay(std::size_t maxViewers, Reports reports);

    // GET "/display", "/api/v1/display/stream.mjpeg" and "/api/v1/display/snapshot.jpg".
    void registerRoutes(CompanionRouteTable& routes);
    // Switches the mode; off forgets the frame and closes every viewer. Tells the event
    // streams either way, with `stopReason` ("reason") when the capture ended on its own.
    void setActive(bool active, const std::optional<std::string>& stopReason);
    bool isActive() const;
    // One complete JPEG image from the capture, on any thread: kept as the latest frame and
    // sent to every viewer not still receiving an earlier one. Ignored while off, and when empty.
    void publishFrame(std::span<const std::uint8_t> jpeg);
    // Sends the latest frame again to idle viewers when none came since the last call.
    void repeatFrame();
    CompanionStreamHub& viewers() { return viewers_; }
    const CompanionStreamHub& viewers() const { return viewers_; }

private:
    void attachViewer(const CompanionExchange& exchange);
    void serveSnapshot(const CompanionExchange& exchange) const;

    const Reports reports_;
    CompanionStreamHub viewers_;
    mutable std::mutex mutex_;
    bool isActive_ = false;
    // The latest frame as a ready multipart part; the snapshot serves the image inside it.
    std::shared_ptr<const std::string> latestFrame_;
    // A frame was published since the last repeat tick: no repeat is due yet.
    bool isFrameFresh_ = false;
};

}  // namespace corvane
