#include "core/companion/display/CompanionDisplay.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionRouteTable.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"
#include "core/companion/display/CompanionDisplayStream.hpp"

namespace corvane {
namespace {

constexpr std::string_view kNotStreaming = "Wireless display stream is not active";

}  // namespace

CompanionDisplay::CompanionDisplay(std::size_t maxViewers, Reports reports)
    : reports_(std::move(reports)), viewers_({maxViewers, 0, true}) {}

void CompanionDisplay::registerRoutes(CompanionRouteTable& routes) {
    using Kind = CompanionRoute::Kind;
    routes.add(Kind::displayViewer, [](CompanionExchange exchange) {
        exchange.answerRaw("200 OK", "text/html; charset=utf-8",
                           LinkWebPortalHTML::renderDisplayViewer(exchange.settings.hostName),
                           {{"Content-Security-Policy", LinkWebPortalHTML::displayViewerContentSecurityPolicy()}});
    });
    routes.add(Kind::displayMJPEG, [this](CompanionExchange exchange) { attachViewer(exchange); });
    routes.add(Kind::displaySnapshot, [this](CompanionExchange exchange) { serveSnapshot(exchange); });
}

void CompanionDisplay::setActive(bool active, const std::optional<std::string>& stopReason) {
    std::shared_ptr<const std::string> forgotten;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        isActive_ = active;
        if (!active) {
            forgotten = std::exchange(latestFrame_, nullptr);
            isFrameFresh_ = false;
        }
    }
    // A viewer that registers after the mode went off sees it off and leaves by itself.
    if (!active) closeConnections(viewers_.takeAll());
    nlohmann::json event = {{"streaming", active}};
    if (!active && stopReason) event["reason"] = *stopReason;
    reports_.publish("display", event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool CompanionDisplay::isActive() const {
    std::lock_guard lock(mutex_);
    return isActive_;
}

void CompanionDisplay::publishFrame(std::span<const std::uint8_t> jpeg) {
    if (jpeg.empty()) return;
    // Built once, outside the lock, and shared by every viewer it goes to.
    auto part = std::make_shared<const std::string>(CompanionDisplayStream::framePart(jpeg));
    std::shared_ptr<const std::string> previous;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        // A frame still on its way when the mode went off must not bring the snapshot back.
        if (!isActive_) return;
        previous = std::exchange(latestFrame_, part);
        isFrameFresh_ = true;
    }
    viewers_.send(part);
}

void CompanionDisplay::repeatFrame() {
    std::shared_ptr<const std::string> part;
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(isFrameFresh_, false) || !isActive_ || !latestFrame_) return;
        // The part already built: a repeat costs no capture, encode or copy.
        part = latestFrame_;
    }
    viewers_.send(part);
}

void CompanionDisplay::attachViewer(const CompanionExchange& exchange) {
    std::shared_ptr<const std::string> frame;
    bool active = false;
    {
        std::lock_guard lock(mutex_);
        active = isActive_;
        frame = latestFrame_;
    }
    if (!active) {
        exchange.answerError("503 Service Unavailable", kNotStreaming);
        return;
    }
    // Busy until its head has gone out; frames published meanwhile skip it.
    const auto added = viewers_.add(exchange.connection, exchange.request, exchange.route);
    // The latest frame rides with the head, so the viewer shows a picture at once.
    std::string opening(CompanionDisplayStream::head());
    if (frame) opening += *frame;
    viewers_.open(exchange.connection, added.id, std::move(opening));
    if (added.displaced) added.displaced->close();
    // The mode went off while this viewer registered: it must not stay.
    if (!isActive()) exchange.connection->close();
}

void CompanionDisplay::serveSnapshot(const CompanionExchange& exchange) const {
    std::shared_ptr<const std::string> frame;
    {
        std::lock_guard lock(mutex_);
        frame = latestFrame_;
    }
    if (!frame) {
        exchange.answerError("503 Service Unavailable", kNotStreaming);
        return;
    }
    exchange.answerRaw("200 OK", "image/jpeg", CompanionDisplayStream::imageOf(*frame));
}

}  // namespace corvane
