// The wireless display: the latest captured frame, the MJPEG stream that pushes
// frames to browsers, the single-image snapshot and the viewer page.

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/display/CompanionDisplayStream.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"

namespace corvane {
namespace {

constexpr std::string_view kNotStreaming = "Wireless display stream is not active";

}  // namespace

void LinkCompanionServer::setDisplayStreamingActive(bool active, const std::optional<std::string>& stopReason) {
    std::shared_ptr<const std::string> forgotten;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        isDisplayStreaming_ = active;
        if (!active) {
            forgotten = std::exchange(latestDisplayFrame_, nullptr);
            isDisplayFrameFresh_ = false;
        }
    }
    // A viewer that registered after the flag went off sees it off and leaves by itself.
    if (!active) closeConnections(displayViewers_.takeAll());
    nlohmann::json event = {{"streaming", active}};
    if (!active && stopReason) event["reason"] = *stopReason;
    broadcastSSEEvent("display", event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void LinkCompanionServer::publishDisplayFrame(std::span<const std::uint8_t> jpeg) {
    if (jpeg.empty()) return;
    // Built once, outside the lock, and shared by every viewer it goes to.
    auto part = std::make_shared<const std::string>(CompanionDisplayStream::framePart(jpeg));
    std::shared_ptr<const std::string> previous;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        // A frame still on its way when the display went off must not bring the snapshot back.
        if (!isDisplayStreaming_) return;
        previous = std::exchange(latestDisplayFrame_, part);
        isDisplayFrameFresh_ = true;
    }
    displayViewers_.send(part);
}

void LinkCompanionServer::repeatDisplayFrame() {
    std::shared_ptr<const std::string> part;
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(isDisplayFrameFresh_, false) || !isDisplayStreaming_ || !latestDisplayFrame_) return;
        // The part already built: a repeat costs no capture, encode or copy.
        part = latestDisplayFrame_;
    }
    displayViewers_.send(part);
}

std::size_t LinkCompanionServer::connectedDisplayViewerCount() const { return displayViewers_.size(); }

void LinkCompanionServer::attachMJPEGClient(const Exchange& exchange) {
    std::shared_ptr<const std::string> frame;
    bool streaming = false;
    {
        std::lock_guard lock(mutex_);
        streaming = isDisplayStreaming_;
        frame = latestDisplayFrame_;
    }
    if (!streaming) {
        sendError(exchange, "503 Service Unavailable", kNotStreaming);
        return;
    }
    // Busy until its head has gone out; frames published meanwhile skip it.
    const auto added = displayViewers_.add(exchange.connection, exchange.request, exchange.route);
    // The latest frame rides with the head, so the viewer shows a picture at once.
    std::string opening(CompanionDisplayStream::head());
    if (frame) opening += *frame;
    displayViewers_.open(exchange.connection, added.id, std::move(opening));
    if (added.displaced) added.displaced->close();
    // The display went off while this viewer registered: it must not stay.
    {
        std::lock_guard lock(mutex_);
        streaming = isDisplayStreaming_;
    }
    if (!streaming) exchange.connection->close();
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
