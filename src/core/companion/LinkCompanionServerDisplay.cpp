// The wireless display: the latest captured frame, the MJPEG stream that pushes
// frames to browsers, the single-image snapshot and the viewer page.

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionDisplayStream.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"

namespace corvane {
namespace {

constexpr std::string_view kNotStreaming = "Wireless display stream is not active";

}  // namespace

void LinkCompanionServer::setDisplayStreamingActive(bool active, const std::optional<std::string>& stopReason) {
    std::vector<std::shared_ptr<CompanionConnection>> viewers;
    std::shared_ptr<const std::string> forgotten;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        isDisplayStreaming_ = active;
        if (!active) {
            forgotten = std::exchange(latestDisplayFrame_, nullptr);
            isDisplayFrameFresh_ = false;
            viewers.reserve(mjpegClients_.size());
            for (auto& [_, viewer] : mjpegClients_) viewers.push_back(std::move(viewer.connection));
            mjpegClients_.clear();
        }
    }
    for (const auto& viewer : viewers) viewer->close();
    nlohmann::json event = {{"streaming", active}};
    if (!active && stopReason) event["reason"] = *stopReason;
    broadcastSSEEvent("display", event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void LinkCompanionServer::publishDisplayFrame(std::span<const std::uint8_t> jpeg) {
    if (jpeg.empty()) return;
    // Built once, outside the lock, and shared by every viewer it goes to.
    auto part = std::make_shared<const std::string>(CompanionDisplayStream::framePart(jpeg));
    std::vector<std::shared_ptr<CompanionConnection>> ready;
    std::shared_ptr<const std::string> previous;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        // A frame still on its way when the display went off must not bring the snapshot back.
        if (!isDisplayStreaming_) return;
        previous = std::exchange(latestDisplayFrame_, part);
        isDisplayFrameFresh_ = true;
        ready = takeIdleViewers();
    }
    for (const auto& viewer : ready) viewer->sendStreamBytes(part);
}

void LinkCompanionServer::repeatDisplayFrame() {
    std::shared_ptr<const std::string> part;
    std::vector<std::shared_ptr<CompanionConnection>> ready;
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(isDisplayFrameFresh_, false) || !isDisplayStreaming_ || !latestDisplayFrame_) return;
        // The part already built: a repeat costs no capture, encode or copy.
        part = latestDisplayFrame_;
        ready = takeIdleViewers();
    }
    for (const auto& viewer : ready) viewer->sendStreamBytes(part);
}

std::vector<std::shared_ptr<CompanionConnection>> LinkCompanionServer::takeIdleViewers() {
    // A viewer still receiving an earlier part skips this one: slow viewers see
    // fewer frames instead of making the server queue them.
    std::vector<std::shared_ptr<CompanionConnection>> ready;
    for (auto& [_, viewer] : mjpegClients_) {
        if (viewer.isSending) continue;
        viewer.isSending = true;
        ready.push_back(viewer.connection);
    }
    return ready;
}

std::size_t LinkCompanionServer::connectedDisplayViewerCount() const {
    std::lock_guard lock(mutex_);
    return mjpegClients_.size();
}

void LinkCompanionServer::attachMJPEGClient(const Exchange& exchange) {
    const Uuid id = Uuid::random();
    std::shared_ptr<const std::string> frame;
    std::shared_ptr<CompanionConnection> evicted;
    bool streaming = false;
    {
        std::lock_guard lock(mutex_);
        streaming = isDisplayStreaming_;
        if (streaming) {
            // Busy until its head has gone out; frames published meanwhile skip it.
            evicted = registerStreamClient(mjpegClients_, id, {exchange.connection, true, exchange.request, exchange.route},
                                           maxDisplayViewers);
            frame = latestDisplayFrame_;
        }
    }
    if (!streaming) {
        sendError(exchange, "503 Service Unavailable", kNotStreaming);
        return;
    }
    // The latest frame rides with the head, so the viewer shows a picture at once.
    std::string opening(CompanionDisplayStream::head());
    if (frame) opening += *frame;
    // Each viewer has at most one part in flight (`isSending`), so its queue never
    // holds more than that and needs no limit of its own.
    exchange.connection->beginStream(
        std::move(opening), std::numeric_limits<std::size_t>::max(),
        [this, id] { removeStreamClient(mjpegClients_, id); }, [this, id] { markViewerReady(id); });
    if (evicted) evicted->close();
}

void LinkCompanionServer::markViewerReady(const Uuid& id) {
    std::lock_guard lock(mutex_);
    if (const auto it = mjpegClients_.find(id); it != mjpegClients_.end()) it->second.isSending = false;
}

void LinkCompanionServer::serveDisplaySnapshot(const Exchange& exchange) {
    std::shared_ptr<const std::string> frame;
    {
        std::lock_guard lock(mutex_);
        frame = latestDisplayFrame_;
    }
    if (!frame) {
        sendError(exchange, "503 Service Unavailable", kNotStreaming);
        return;
    }
    sendRaw(exchange, "200 OK", "image/jpeg", CompanionDisplayStream::imageOf(*frame));
}

void LinkCompanionServer::serveDisplayViewer(const Exchange& exchange) {
    sendRaw(exchange, "200 OK", "text/html; charset=utf-8", LinkWebPortalHTML::renderDisplayViewer(exchange.settings.hostName),
            {{"Content-Security-Policy", LinkWebPortalHTML::displayViewerContentSecurityPolicy()}});
}

}  // namespace corvane
