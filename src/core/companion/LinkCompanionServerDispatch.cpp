// Dispatch of one request and what every route shares: the gate in front of
// protected routes, peer reports, the JSON body reader, answers, and the
// informational routes. Route families add their handlers in files of their own.

#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionHTTPParser.hpp"
#include "core/companion/CompanionHostName.hpp"
#include "core/companion/remote/CompanionRemotePost.hpp"
#include "core/companion/CompanionTextCase.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Caps of the JSON bodies: a phone cannot make the server buffer more.
constexpr std::size_t kClipboardBodyCap = 2 * 1024 * 1024;
constexpr std::size_t kNotificationBodyCap = 512 * 1024;
constexpr std::size_t kRemoteBodyCap = 64 * 1024;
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

    Exchange exchange{std::move(*request), std::move(route), snapshot(), connection, std::move(initialBody)};
    if (exchange.route.requiresAuthentication()) {
        if (!admit(exchange)) return;
        reportPeerActivity(exchange);
    }

    switch (exchange.route.kind()) {
    case Kind::portalHome:
        sendRaw(exchange, "200 OK", "text/html; charset=utf-8",
                LinkWebPortalHTML::renderCompanionPortal(exchange.settings.hostName, exchange.settings.requireAuth),
                {{"Content-Security-Policy", LinkWebPortalHTML::portalContentSecurityPolicy()}});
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
    case Kind::methodNotAllowed:
        sendError(exchange, "405 Method Not Allowed", "Method not allowed",
                  {{"Allow", exchange.route.allowedMethods()}});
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
        return HeaderFields{{"Retry-After", std::to_string(std::max<long long>(seconds, 1))}};
    };
    switch (verdict) {
    case Verdict::allowed:
        return true;
    case Verdict::addressWaits:
        sendError(exchange, "429 Too Many Requests", "Too many failed pairing attempts. Try again later.", retryAfter());
        return false;
    case Verdict::pinPaused:
        sendError(exchange, "429 Too Many Requests",
                  "Too many wrong PINs from the network; PIN pairing is paused. Try again later.",
                  retryAfter());
        return false;
    case Verdict::refused:
        break;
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
    const bool expectsContinue = expectsContinuation(exchange);
    std::string accumulated = std::move(exchange.initialBody);
    auto read = [connection, expected, accumulated = std::move(accumulated), exchange = std::move(exchange),
                 handler = std::move(handler)]() mutable {
        connection->readBody(expected, std::move(accumulated),
                             [exchange = std::move(exchange), handler = std::move(handler)](std::string body) mutable {
            handler(std::move(exchange), std::move(body));
        });
    };
    if (expectsContinue) {
        connection->sendPiece(continueAnswer(), std::move(read));
    } else {
        read();
    }
}

bool LinkCompanionServer::expectsContinuation(const Exchange& exchange) {
    // A client that asked to wait must be told to send; one that sent already needs no reply.
    const auto* expect = exchange.request.header("expect");
    return expect && text::equalsIgnoringAsciiCase(*expect, "100-continue") && exchange.initialBody.empty() &&
           exchange.request.contentLength > 0;
}

CompanionConnection::Bytes LinkCompanionServer::continueAnswer() {
    static const auto bytes = std::make_shared<const std::string>("HTTP/1.1 100 Continue\r\n\r\n");
    return bytes;
}

void LinkCompanionServer::sendAnswer(const Exchange& exchange, std::string framed) {
    // HEAD gets the head GET would get, Content-Length included, and no body.
    if (exchange.request.method == "HEAD") {
        if (const auto end = framed.find("\r\n\r\n"); end != std::string::npos) framed.resize(end + 4);
    }
    exchange.connection->sendAndClose(std::move(framed));
}

void LinkCompanionServer::sendRaw(const Exchange& exchange, std::string_view status, std::string_view contentType,
                                  std::string_view body, const HeaderFields& extraHeaders) {
    sendAnswer(exchange, CompanionHTTPResponse::frame(status, contentType, body, extraHeaders));
}

void LinkCompanionServer::sendJSON(const Exchange& exchange, std::string_view status, const nlohmann::json& body,
                                   const HeaderFields& extraHeaders) {
    sendAnswer(exchange, CompanionHTTPResponse::frameJSON(status, body, extraHeaders));
}

void LinkCompanionServer::sendError(const Exchange& exchange, std::string_view status, std::string_view message,
                                    const HeaderFields& extraHeaders) {
    sendAnswer(exchange, CompanionHTTPResponse::frameError(status, message, extraHeaders));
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
