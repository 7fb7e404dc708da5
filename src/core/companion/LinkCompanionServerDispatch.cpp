// Dispatch of one request and what every route shares: the gate in front of
// protected routes, peer reports, the JSON body reader, answers, and the
// informational routes. Route families add their handlers in files of their own.

#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionHTTPParser.hpp"
#include "core/companion/CompanionHostName.hpp"
#include "core/companion/CompanionRemotePost.hpp"
#include "core/companion/CompanionTextCase.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Caps of the JSON bodies: a phone cannot make the server buffer more.
constexpr std::size_t kClipboardBodyCap = 2 * 1024 * 1024;
constexpr std::size_t kNotificationBodyCap = 512 * 1024;
constexpr std::size_t kRemoteBodyCap = 64 * 1024;

}  // namespace

using Kind = CompanionRoute::Kind;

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

    Exchange exchange{std::move(*request), std::move(route), snapshot(), connection, std::move(initialBody)};
    if (exchange.route.requiresAuthentication()) {
        if (!admit(exchange)) return;
        reportPeerActivity(exchange);
    }

    switch (exchange.route.kind()) {
    case Kind::portalHome:
        sendRaw(exchange, "200 OK", "text/html; charset=utf-8",
                LinkWebPortalHTML::renderCompanionPortal(exchange.settings.hostName, exchange.settings.requireAuth));
        break;
    case Kind::health:
        serveHealth(exchange);
        break;
    case Kind::status:
        serveStatus(exchange);
        break;
    case Kind::eventsSSE:
        attachSSEClient(exchange);
        break;
    case Kind::getClipboard:
        serveClipboard(exchange);
        break;
    case Kind::postClipboard:
        readJSONBody(std::move(exchange), kClipboardBodyCap,
                     [this](Exchange received, std::string body) { handleIncomingClipboard(received, body); });
        break;
    case Kind::getNotifications:
        serveNotifications(exchange);
        break;
    case Kind::postNotification:
        readJSONBody(std::move(exchange), kNotificationBodyCap,
                     [this](Exchange received, std::string body) { handleIncomingNotification(received, body); });
        break;
    case Kind::postRemote:
        readJSONBody(std::move(exchange), kRemoteBodyCap,
                     [this](Exchange received, std::string body) { handleIncomingRemote(received, body); });
        break;
    case Kind::listShares:
        serveShares(exchange);
        break;
    case Kind::downloadShare:
        handleSharedFileDownload(exchange);
        break;
    case Kind::uploadFile:
        handleStreamingUpload(std::move(exchange));
        break;
    case Kind::displayViewer:
        serveDisplayViewer(exchange);
        break;
    case Kind::displayMJPEG:
        attachMJPEGClient(exchange);
        break;
    case Kind::displaySnapshot:
        serveDisplaySnapshot(exchange);
        break;
    default:
        sendError(exchange, "404 Not Found", "Endpoint not found");
        break;
    }
}

LinkCompanionServer::Snapshot LinkCompanionServer::snapshot() const {
    std::lock_guard lock(mutex_);
    return {hostName_, requireAuth_, pairingPIN_, sessionToken_, activePort_, isDisplayStreaming_};
}

bool LinkCompanionServer::admit(const Exchange& exchange) {
    const auto& request = exchange.request;
    const auto* host = request.header("host");
    // A hostile name that resolves to this machine (DNS rebinding) makes the
    // browser treat the server as that site's own; such requests carry the
    // hostile name as their Host. Clients without a Host are no browsers.
    if (host && !CompanionHostName::namesServer(*host, ownHostNames_) &&
        !CompanionHostName::namesServer(*host, {exchange.settings.hostName, exchange.settings.hostName + ".local"})) {
        sendError(exchange, "421 Misdirected Request", "Unknown host name");
        return false;
    }
    // A page of another site may send requests here, but browsers mark them with their origin.
    if (const auto* origin = request.header("origin")) {
        if (!text::equalsIgnoringAsciiCase(*origin, "http://" + (host ? *host : std::string()))) {
            sendError(exchange, "403 Forbidden", "Cross-origin request refused");
            return false;
        }
    }
    if (!exchange.settings.requireAuth) return true;

    const std::string& address = exchange.connection->remoteAddress();
    const auto now = CompanionFailedAttemptLimiter::Clock::now();
    std::optional<CompanionFailedAttemptLimiter::Clock::duration> wait;
    {
        std::lock_guard lock(mutex_);
        wait = failedAttempts_.blockedFor(address, now);
    }
    if (wait) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
        sendError(exchange, "429 Too Many Requests", "Too many failed pairing attempts. Try again later.",
                  {{"Retry-After", std::to_string(std::max<long long>(seconds, 1))}});
        return false;
    }
    if (CompanionHTTPParser::isAuthorized(request, exchange.route, true, exchange.settings.pairingPIN,
                                          exchange.settings.sessionToken)) {
        return true;
    }
    // Only a credential that was tried and wrong counts as a guess.
    if (request.suppliedToken() || request.suppliedPIN()) {
        std::lock_guard lock(mutex_);
        failedAttempts_.recordFailure(address, now);
    }
    sendError(exchange, "401 Unauthorized", "Valid pairing PIN or session token required");
    return false;
}

void LinkCompanionServer::reportPeerActivity(const Exchange& exchange) {
    const std::string name = exchange.request.clientDeviceName();
    const std::string& address = exchange.connection->remoteAddress();
    const CompanionPeer peer(lowerCased(name) + "@" + address, name, exchange.request.clientPlatform(), address,
                             std::chrono::system_clock::now());
    std::function<void(const CompanionPeer&)> onPeerActivity;
    {
        std::lock_guard lock(mutex_);
        onPeerActivity = callbacks_.onPeerActivity;
    }
    if (onPeerActivity) onPeerActivity(peer);
}

void LinkCompanionServer::readJSONBody(Exchange exchange, std::size_t cap,
                                       std::function<void(Exchange, std::string body)> handler) {
    const auto length = std::min(static_cast<std::uint64_t>(exchange.request.contentLength), std::uint64_t{cap});
    const auto expected = static_cast<std::size_t>(length);
    if (exchange.initialBody.size() >= expected) {
        std::string body = exchange.initialBody.substr(0, expected);
        handler(std::move(exchange), std::move(body));
        return;
    }
    const auto connection = exchange.connection;
    std::string accumulated = std::move(exchange.initialBody);
    connection->readBody(expected, std::move(accumulated),
                         [exchange = std::move(exchange), handler = std::move(handler)](std::string body) mutable {
        handler(std::move(exchange), std::move(body));
    });
}

void LinkCompanionServer::sendRaw(const Exchange& exchange, std::string_view status, std::string_view contentType,
                                  std::string_view body) {
    exchange.connection->sendAndClose(CompanionHTTPResponse::frame(status, contentType, body));
}

void LinkCompanionServer::sendJSON(const Exchange& exchange, std::string_view status, const nlohmann::json& body,
                                   const HeaderFields& extraHeaders) {
    exchange.connection->sendAndClose(CompanionHTTPResponse::frameJSON(status, body, extraHeaders));
}

void LinkCompanionServer::sendError(const Exchange& exchange, std::string_view status, std::string_view message,
                                    const HeaderFields& extraHeaders) {
    exchange.connection->sendAndClose(CompanionHTTPResponse::frameError(status, message, extraHeaders));
}

void LinkCompanionServer::serveHealth(const Exchange& exchange) {
    // Member by member rather than from an initializer list: phones and
    // monitors poll this route, and that form allocates far less.
    const auto& settings = exchange.settings;
    nlohmann::json health(nlohmann::json::value_t::object);
    health["status"] = "ok";
    health["app"] = "Corvane";
    health["hostName"] = settings.hostName;
    health["port"] = settings.activePort;
    health["requiresAuth"] = settings.requireAuth;
    health["displayStreaming"] = settings.isDisplayStreaming;
    health["protocolVersion"] = 1;
    sendJSON(exchange, "200 OK", health);
}

void LinkCompanionServer::serveStatus(const Exchange& exchange) {
    std::string latestClipboard;
    std::size_t notificationCount = 0;
    std::size_t sharedFileCount = 0;
    bool displayStreaming = false;
    {
        std::lock_guard lock(mutex_);
        latestClipboard = latestOutgoingClipboard_;
        sharedFileCount = sharedFiles_.size();
        notificationCount = recentNotifications_.size();
        displayStreaming = isDisplayStreaming_;
    }
    sendJSON(exchange, "200 OK",
             {{"status", "paired"},
              {"hostName", exchange.settings.hostName},
              {"latestClipboard", latestClipboard},
              {"sharedFileCount", sharedFileCount},
              {"notificationCount", notificationCount},
              {"displayStreaming", displayStreaming}});
}

void LinkCompanionServer::handleIncomingRemote(const Exchange& exchange, std::string_view body) {
    const auto post = CompanionRemotePost::parse(body, exchange.request.clientDeviceName());
    if (!post) {
        sendError(exchange, "400 Bad Request", "Unsupported remote action");
        return;
    }
    const std::string raw(post->action.rawValue());
    std::function<MacRemoteExecutionResult(MacRemoteAction, const std::string&)> onRemoteAction;
    {
        std::lock_guard lock(mutex_);
        onRemoteAction = callbacks_.onRemoteAction;
    }
    if (!onRemoteAction) {
        sendJSON(exchange, "200 OK", {{"status", "ok"}, {"action", raw}, {"detail", "Handled " + raw}});
        return;
    }
    // The action may take a while (a volume change runs a tool): it runs off
    // the loop, which meanwhile serves its other connections.
    {
        std::lock_guard lock(mutex_);
        ++runningRemoteActions_;
    }
    asio::post(blockingWork_, [this, exchange, post = *post, raw, onRemoteAction = std::move(onRemoteAction)] {
        const auto result = onRemoteAction(post.action, post.sender);
        sendJSON(exchange, result.success ? "200 OK" : "500 Internal Server Error",
                 {{"status", result.success ? "ok" : "error"}, {"action", raw}, {"detail", result.detail}});
        std::lock_guard lock(mutex_);
        if (--runningRemoteActions_ == 0) remoteActionsDone_.notify_all();
    });
}

}  // namespace corvane
