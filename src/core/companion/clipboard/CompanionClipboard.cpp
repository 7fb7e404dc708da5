/*
 * Keeps the clipboard text that phones get, with its SHA-256 hex digest, under one mutex and
 * serves it on GET. A POST replaces it with the phone's text and reports the accepted entry.
 * setLatestOutgoing and receive write text and digest together under the lock, so serve always
 * sends a matching pair. The owner's callbacks run after the lock is released.
 */
#include "core/companion/clipboard/CompanionClipboard.hpp"

#include <nlohmann/json.hpp>

#include "core/companion/CompanionJSONText.hpp"
#include "core/companion/CompanionRouteTable.hpp"
#include "core/companion/clipboard/CompanionClipboardPost.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane {

CompanionClipboard::CompanionClipboard(Reports reports) : reports_(std::move(reports)) {}

void CompanionClipboard::registerRoutes(CompanionRouteTable& routes) {
    routes.add(CompanionRoute::Kind::getClipboard, [this](CompanionExchange exchange) { serve(exchange); });
    routes.addWithBody(CompanionRoute::Kind::postClipboard, bodyCap,
                       [this](CompanionExchange exchange, std::string body) { receive(exchange, body); });
}

void CompanionClipboard::setLatestOutgoing(const std::string& text) {
    // Hashed before locking, so the lock covers only the two assignments.
    const std::string digest = QuorChecksum::sha256Hex(text);
    {
        std::lock_guard lock(mutex_);
        latest_ = text;
        latestSHA_ = digest;
    }
    // When companionJSONText gives nothing, the stored text has still changed, but no event goes
    // out.
    if (const auto payload = companionJSONText({{"text", text}, {"sha256", digest}})) reports_.publish("clipboard", *payload);
}

std::string CompanionClipboard::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void CompanionClipboard::serve(const CompanionExchange& exchange) const {
    nlohmann::json body;
    {
        std::lock_guard lock(mutex_);
        body = {{"text", latest_}, {"sha256", latestSHA_}};
    }
    exchange.answerJSON("200 OK", body);
}

void CompanionClipboard::receive(const CompanionExchange& exchange, std::string_view body) {
    // The request's device name becomes the sender when the body names none.
    const auto post = CompanionClipboardPost::parse(body, exchange.request.clientDeviceName());
    if (!post) {
        exchange.answerError("400 Bad Request", "Invalid JSON clipboard payload");
        return;
    }
    const std::string digest = QuorChecksum::sha256Hex(post->text);
    const ClipboardSyncEntry entry(Uuid::random(), post->text, post->sender, ClipboardDirection::phoneToMac, digest,
                                   std::chrono::system_clock::now());
    {
        std::lock_guard lock(mutex_);
        // Other phones and the status page now see the phone's text as the clipboard.
        latest_ = post->text;
        latestSHA_ = digest;
    }
    reports_.received(entry);
    exchange.answerJSON("200 OK", {{"status", "ok"}, {"sha256", digest}});
}

}  // namespace corvane
