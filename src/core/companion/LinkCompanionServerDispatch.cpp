// Dispatch of one request: the gate in front of protected routes, peer reports,
// the route table, and the server's own routes (the portal, health, status and
// the event streams). The features register their routes in folders of their own.

#include <nlohmann/json.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionHTTPParser.hpp"
#include "core/companion/CompanionHostName.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/CompanionTextCase.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

constexpr std::string_view kLogCategory = "companion";

using Kind = CompanionRoute::Kind;

// The answer to a head whose body framing cannot be served, before anything is read or stored.
std::optional<std::pair<std::string_view, std::string_view>> framingRefusal(const CompanionHTTPRequest& request,
                                                                           const CompanionRoute& route) {
    const bool isUpload = route.kind() == Kind::uploadFile;
    switch (request.bodyFraming) {
    case CompanionHTTPRequest::BodyFraming::ambiguous:
        return std::pair{"400 Bad Request", "Conflicting Content-Length or Transfer-Encoding"};
    case CompanionHTTPRequest::BodyFraming::lengthTooLarge:
        return std::pair{"413 Payload Too Large", isUpload ? "Upload exceeds 2 GB limit" : "Request body too large"};
    case CompanionHTTPRequest::BodyFraming::chunked:
        if (!route.takesBody()) return std::nullopt;
        return std::pair{"411 Length Required", isUpload ? "Upload needs a Content-Length" : "Content-Length required"};
    case CompanionHTTPRequest::BodyFraming::none:
    case CompanionHTTPRequest::BodyFraming::length:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void LinkCompanionServer::dispatchRequest(std::string_view head, std::string initialBody,
                                          const std::shared_ptr<CompanionConnection>& connection) {
    auto request = CompanionHTTPParser::parse(head);
    if (!request) {
        connection->closeWithoutAnswer();
        return;
    }
    auto route = CompanionHTTPParser::route(*request);
    if (route.kind() == Kind::optionsPreflight) {
        connection->sendAndClose(std::string(CompanionHTTPResponse::preflight()));
        return;
    }
    if (const auto refusal = framingRefusal(*request, route)) {
        connection->sendAndClose(CompanionHTTPResponse::frameError(refusal->first, refusal->second));
        return;
    }

    CompanionExchange exchange{std::move(*request), std::move(route), settings(), connection, std::move(initialBody)};
    if (exchange.route.requiresAuthentication()) {
        if (!admit(exchange)) return;
        reportPeerActivity(exchange);
    }
    if (const auto* handler = routes_.find(exchange.route.kind())) {
        (*handler)(std::move(exchange));
    } else if (exchange.route.kind() == Kind::methodNotAllowed) {
        exchange.answerError("405 Method Not Allowed", "Method not allowed",
                             {{"Allow", exchange.route.allowedMethods()}});
    } else {
        exchange.answerError("404 Not Found", "Endpoint not found");
    }
}

void LinkCompanionServer::registerOwnRoutes() {
    routes_.add(Kind::portalHome, [](CompanionExchange exchange) {
        exchange.answerRaw("200 OK", "text/html; charset=utf-8",
                           LinkWebPortalHTML::renderCompanionPortal(exchange.settings.hostName,
                                                                    exchange.settings.requireAuth),
                           {{"Content-Security-Policy", LinkWebPortalHTML::portalContentSecurityPolicy()}});
    });
    routes_.add(Kind::health, [this](CompanionExchange exchange) { serveHealth(exchange); });
    routes_.add(Kind::status, [this](CompanionExchange exchange) { serveStatus(exchange); });
    routes_.add(Kind::eventsSSE, [this](CompanionExchange exchange) { attachEventStream(exchange); });
}

CompanionExchange::Settings LinkCompanionServer::settings() const {
    std::lock_guard lock(mutex_);
    return {hostName_, requireAuth_, pairingPIN_, sessionToken_, activePort_};
}

bool LinkCompanionServer::admit(const CompanionExchange& exchange) {
    const auto& request = exchange.request;
    const auto* host = request.header("host");
    // A hostile name that resolves to this machine (DNS rebinding) makes the
    // browser treat the server as that site's own; such requests carry the
    // hostile name as their Host. Clients without a Host are no browsers.
    if (host && !CompanionHostName::namesServer(*host, ownHostNames_) &&
        !CompanionHostName::namesServer(*host, {exchange.settings.hostName, exchange.settings.hostName + ".local"})) {
        exchange.answerError("421 Misdirected Request", "Unknown host name");
        return false;
    }
    // A page of another site may send requests here, but browsers mark them with their origin.
    if (const auto* origin = request.header("origin")) {
        if (!text::equalsIgnoringAsciiCase(*origin, "http://" + (host ? *host : std::string()))) {
            exchange.answerError("403 Forbidden", "Cross-origin request refused");
            return false;
        }
    }
    if (!exchange.settings.requireAuth) return true;

    // The whole check runs under the lock, so that guesses sent at once cannot
    // all pass before the first of them is counted.
    const std::string& address = exchange.connection->remoteAddress();
    const std::string& addressKey = exchange.connection->addressKey();
    const auto token = request.suppliedToken();
    const auto pin = request.suppliedPIN();
    const auto& settings = exchange.settings;
    const auto now = this->now();
    enum class Verdict { allowed, refused, addressWaits, pinPaused } verdict = Verdict::refused;
    std::optional<CompanionFailedAttemptLimiter::Clock::duration> wait;
    std::optional<CompanionFailedAttemptLimiter::Clock::duration> pauseStarted;
    std::function<void(std::chrono::steady_clock::duration)> onPINLoginPaused;
    {
        std::lock_guard lock(mutex_);
        if ((wait = failedAttempts_.blockedFor(addressKey, now))) {
            verdict = Verdict::addressWaits;
        } else if (token && !settings.sessionToken.empty() &&
                   LinkNetworkHelpers::constantTimeEquals(*token, settings.sessionToken)) {
            verdict = Verdict::allowed;
        } else if (pin && !settings.pairingPIN.empty()) {
            if ((wait = failedAttempts_.pinPausedFor(now)) && !failedAttempts_.hasPairedByPIN(address)) {
                verdict = Verdict::pinPaused;
            } else if (LinkNetworkHelpers::constantTimeEquals(*pin, settings.pairingPIN)) {
                failedAttempts_.recordPINSuccess(address);
                verdict = Verdict::allowed;
            } else {
                pauseStarted = failedAttempts_.recordPINFailure(addressKey, now);
                onPINLoginPaused = callbacks_.onPINLoginPaused;
            }
        } else if (token || pin) {
            // Only a credential that was tried and wrong counts as a guess.
            failedAttempts_.recordFailure(addressKey, now);
        }
    }
    if (pauseStarted) {
        logger().warn("PIN login paused for " +
                          std::to_string(std::chrono::ceil<std::chrono::seconds>(*pauseStarted).count()) +
                          " s after too many wrong PINs from the network",
                      kLogCategory);
        if (onPINLoginPaused) onPINLoginPaused(*pauseStarted);
    }
    const auto retryAfter = [&] {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait.value_or(std::chrono::seconds(1))).count();
        return CompanionExchange::HeaderFields{{"Retry-After", std::to_string(std::max<long long>(seconds, 1))}};
    };
    switch (verdict) {
    case Verdict::allowed:
        return true;
    case Verdict::addressWaits:
        exchange.answerError("429 Too Many Requests", "Too many failed pairing attempts. Try again later.", retryAfter());
        return false;
    case Verdict::pinPaused:
        exchange.answerError("429 Too Many Requests",
                  "Too many wrong PINs from the network; PIN pairing is paused. Try again later.",
                  retryAfter());
        return false;
    case Verdict::refused:
        break;
    }
    exchange.answerError("401 Unauthorized", "Valid pairing PIN or session token required");
    return false;
}

void LinkCompanionServer::reportPeerActivity(const CompanionExchange& exchange) {
    const std::string name = exchange.request.clientDeviceName();
    const std::string& address = exchange.connection->remoteAddress();
    const CompanionPeer peer(lowerCased(name) + "@" + address, name, exchange.request.clientPlatform(), address,
                             std::chrono::system_clock::now());
    if (const auto onPeerActivity = callback(&LinkCompanionServerCallbacks::onPeerActivity)) onPeerActivity(peer);
}

void LinkCompanionServer::serveHealth(const CompanionExchange& exchange) const {
    // Member by member rather than from an initializer list: phones and
    // monitors poll this route, and that form allocates far less.
    const auto& settings = exchange.settings;
    nlohmann::json health(nlohmann::json::value_t::object);
    health["status"] = "ok";
    health["app"] = "Corvane";
    health["hostName"] = settings.hostName;
    health["port"] = settings.activePort;
    health["requiresAuth"] = settings.requireAuth;
    health["displayStreaming"] = display_.isActive();
    health["protocolVersion"] = 1;
    exchange.answerJSON("200 OK", health);
}

void LinkCompanionServer::serveStatus(const CompanionExchange& exchange) const {
    exchange.answerJSON("200 OK", {{"status", "paired"},
                                   {"hostName", exchange.settings.hostName},
                                   {"latestClipboard", clipboard_.latest()},
                                   {"sharedFileCount", files_.sharedCount()},
                                   {"notificationCount", notifications_.recentCount()},
                                   {"displayStreaming", display_.isActive()}});
}

void LinkCompanionServer::attachEventStream(const CompanionExchange& exchange) {
    const auto added = eventStreams_.add(exchange.connection, exchange.request, exchange.route);
    // This runs on the stream's own loop, where every send to it is queued:
    // whatever a broadcast sends from now on lands behind the head.
    eventStreams_.open(exchange.connection, added.id, std::string(CompanionEventStream::head()));
    if (added.displaced) added.displaced->close();
}

}  // namespace corvane
