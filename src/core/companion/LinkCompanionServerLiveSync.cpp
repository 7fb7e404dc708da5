// Live sync: event streams to the phone pages, clipboard text both ways and
// notifications mirrored from phones.

#include <nlohmann/json.hpp>

#include "core/companion/clipboard/CompanionClipboardPost.hpp"
#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/CompanionHTTPParser.hpp"
#include "core/companion/CompanionHTTPResponse.hpp"
#include "core/companion/notifications/CompanionNotificationPost.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane {
namespace {

// Compact JSON, or nothing when a text in it is not UTF-8.
std::optional<std::string> compactJSON(const nlohmann::json& json) {
    // nlohmann's dump() throws a type_error when a string holds invalid UTF-8. The catch turns
    // that into an empty result, so callers skip the send instead of letting the exception leave
    // the server.
    try {
        return json.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// ---- event streams ----------------------------------------------------------------

void LinkCompanionServer::attachSSEClient(const Exchange& exchange) {
    // The result's id names the new stream. `displaced`, when set, is another stream that is
    // closed below only after the new one has its head queued.
    const auto added = eventStreams_.add(exchange.connection, exchange.request, exchange.route);
    // This runs on the stream's own loop, where every send to it is queued:
    // whatever a broadcast sends from now on lands behind the head.
    eventStreams_.open(exchange.connection, added.id, std::string(CompanionEventStream::head()));
    if (added.displaced) added.displaced->close();
}

void LinkCompanionServer::broadcastSSEEvent(std::string_view name, std::string_view payloadJSON) {
    // With no stream attached, the event text is never built. Otherwise it is built once, and the
    // same immutable shared string goes to every stream the send reaches.
    if (eventStreams_.empty()) return;
    eventStreams_.send(std::make_shared<const std::string>(CompanionEventStream::event(name, payloadJSON)));
}

void LinkCompanionServer::sendKeepalive() {
    // The keepalive text is built once per process and the same pointer is reused on every tick.
    // Unlike broadcastSSEEvent, there is no empty check before sending.
    static const auto ping = std::make_shared<const std::string>(CompanionEventStream::keepalive());
    eventStreams_.send(ping);
}

// ---- clipboard ----------------------------------------------------------------------

void LinkCompanionServer::setLatestOutgoingClipboard(const std::string& text) {
    // The digest is computed before taking mutex_, so hashing a long text does not hold the lock.
    const std::string digest = QuorChecksum::sha256Hex(text);
    {
        std::lock_guard lock(mutex_);
        latestOutgoingClipboard_ = text;
        latestOutgoingClipboardSHA_ = digest;
    }
    // The broadcast runs after the lock is released. When the text is not valid UTF-8, no event
    // goes out, but the stored clipboard still changes.
    if (const auto payload = compactJSON({{"text", text}, {"sha256", digest}})) broadcastSSEEvent("clipboard", *payload);
}

void LinkCompanionServer::serveClipboard(const Exchange& exchange) {
    nlohmann::json body;
    {
        std::lock_guard lock(mutex_);
        // Both fields are copied together under the lock, so a reply never pairs one text with
        // another text's digest. The reply is sent after the lock is released.
        body = {{"text", latestOutgoingClipboard_}, {"sha256", latestOutgoingClipboardSHA_}};
    }
    sendJSON(exchange, "200 OK", body);
}

void LinkCompanionServer::handleIncomingClipboard(const Exchange& exchange, std::string_view body) {
    const auto post = CompanionClipboardPost::parse(body, exchange.request.clientDeviceName());
    // An empty parse result means the body was not a usable clipboard post.
    if (!post) {
        sendError(exchange, "400 Bad Request", "Invalid JSON clipboard payload");
        return;
    }
    const std::string digest = QuorChecksum::sha256Hex(post->text);
    // Each received text gets a fresh random id and the current wall-clock time, so two identical
    // posts still make two entries.
    const ClipboardSyncEntry entry(Uuid::random(), post->text, post->sender, ClipboardDirection::phoneToMac, digest,
                                   std::chrono::system_clock::now());
    std::function<void(const ClipboardSyncEntry&)> onClipboardReceived;
    {
        std::lock_guard lock(mutex_);
        // Other phones and the status page now see the phone's text as the clipboard.
        latestOutgoingClipboard_ = post->text;
        latestOutgoingClipboardSHA_ = digest;
        // The callback is copied under the lock and called after the lock is released, so it may
        // call back into methods that lock mutex_.
        onClipboardReceived = callbacks_.onClipboardReceived;
    }
    if (onClipboardReceived) onClipboardReceived(entry);
    // The digest is echoed back so the phone can match it against the one served by
    // serveClipboard.
    sendJSON(exchange, "200 OK", {{"status", "ok"}, {"sha256", digest}});
}

// ---- notifications ---------------------------------------------------------------

LinkCompanionServer::StoredNotification LinkCompanionServer::storedNotification(MirroredNotification notification) {
    // The JSON text is encoded once per notification and kept. A null string marks one that failed
    // to encode, and serveNotifications then answers 500.
    auto json = compactJSON(notification.toJSON());
    return {std::move(notification), json ? std::make_shared<const std::string>(std::move(*json)) : nullptr};
}

void LinkCompanionServer::setRecentNotifications(std::vector<MirroredNotification> notifications) {
    // Only the first maxRecentNotifications entries are kept; anything after them is dropped
    // before encoding.
    if (notifications.size() > maxRecentNotifications) {
        notifications.erase(notifications.begin() + maxRecentNotifications, notifications.end());
    }
    std::vector<StoredNotification> stored;
    stored.reserve(notifications.size());
    // Encoding happens outside the lock; only the final swap into recentNotifications_ holds
    // mutex_.
    for (auto& notification : notifications) stored.push_back(storedNotification(std::move(notification)));
    std::lock_guard lock(mutex_);
    recentNotifications_ = std::move(stored);
}

void LinkCompanionServer::serveNotifications(const Exchange& exchange) {
    static const auto open = std::make_shared<const std::string>("[");
    static const auto comma = std::make_shared<const std::string>(",");
    static const auto close = std::make_shared<const std::string>("]");
    // The list goes out as the stored texts themselves, shared by every phone
    // that asks: a phone that does not read makes the server hold no copy.
    std::vector<CompanionConnection::Bytes> pieces{nullptr, open};
    {
        std::lock_guard lock(mutex_);
        for (const auto& stored : recentNotifications_) {
            // More than two pieces means at least one entry already follows the null slot and "[",
            // so a comma goes before each entry but the first.
            if (pieces.size() > 2) pieces.push_back(comma);
            pieces.push_back(stored.json);
        }
    }
    pieces.push_back(close);
    std::uint64_t length = 0;
    // The loop starts at 1 to skip the empty head slot. For two entries a and b, pieces are [null,
    // "[", a, ",", b, "]"] and length is 3 + |a| + |b|. Any null entry stops the reply with a 500.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (!pieces[i]) {
            sendError(exchange, "500 Internal Server Error", "Failed to encode notifications");
            return;
        }
        length += pieces[i]->size();
    }
    pieces[0] = std::make_shared<const std::string>(
        CompanionHTTPResponse::head("200 OK", "application/json; charset=utf-8", length));
    // The pieces, including the shared stored texts, are moved into the connection, which sends
    // them and then closes.
    exchange.connection->sendPiecesAndClose(std::move(pieces));
}

void LinkCompanionServer::handleIncomingNotification(const Exchange& exchange, std::string_view body) {
    const auto parsed = CompanionNotificationPost::parse(body, exchange.request.clientDeviceName());
    // Each of the two parse errors gets its own 400 message.
    if (const auto* error = std::get_if<CompanionNotificationPost::Error>(&parsed)) {
        sendError(exchange, "400 Bad Request",
                  *error == CompanionNotificationPost::Error::notAnObject ? "Invalid JSON notification payload"
                                                                        : "Notification body is required");
        return;
    }
    const auto& post = std::get<CompanionNotificationPost>(parsed);
    // Without a given code the record picks one out of the title and the body.
    const MirroredNotification notification(Uuid::random(), post.appName, post.title, post.body, post.sender,
                                            std::chrono::system_clock::now());
    // storedNotification takes its argument by value, so this copies the record; the local one
    // stays for the callback and the answer.
    auto stored = storedNotification(notification);
    std::function<void(const MirroredNotification&)> onNotificationReceived;
    {
        std::lock_guard lock(mutex_);
        // Newest first. Each insert drops at most one entry from the end, which keeps the cap
        // because setRecentNotifications never stores more than maxRecentNotifications.
        recentNotifications_.insert(recentNotifications_.begin(), std::move(stored));
        if (recentNotifications_.size() > maxRecentNotifications) recentNotifications_.pop_back();
        onNotificationReceived = callbacks_.onNotificationReceived;
    }
    if (onNotificationReceived) onNotificationReceived(notification);
    nlohmann::json answer{{"status", "ok"}, {"id", notification.id.string()}};
    // The "otp" key appears only when the record found a code.
    if (notification.extractedOTP) answer["otp"] = *notification.extractedOTP;
    sendJSON(exchange, "200 OK", answer);
}

}  // namespace corvane
