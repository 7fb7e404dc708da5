/*
 * Keeps the most recent mirrored notifications, newest first, each with its JSON text encoded
 * once. GET serves them as a JSON array and POST adds one. registerRoutes binds both handlers to
 * the route table. receive parses a post, stores it under the mutex, then reports it outside the
 * mutex, while setRecent replaces the whole list. serve builds its answer from shared string
 * pieces, so no per-request copy of the list is made.
 */
#include "core/companion/notifications/CompanionNotifications.hpp"

#include <variant>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionJSONText.hpp"
#include "core/companion/CompanionRouteTable.hpp"
#include "core/companion/notifications/CompanionNotificationPost.hpp"

namespace corvane {

CompanionNotifications::CompanionNotifications(Reports reports) : reports_(std::move(reports)) {}

void CompanionNotifications::registerRoutes(CompanionRouteTable& routes) {
    routes.add(CompanionRoute::Kind::getNotifications, [this](CompanionExchange exchange) { serve(exchange); });
    routes.addWithBody(CompanionRoute::Kind::postNotification, bodyCap,
                       [this](CompanionExchange exchange, std::string body) { receive(exchange, body); });
}

CompanionNotifications::Stored CompanionNotifications::stored(MirroredNotification notification) {
    // A failed encoding leaves json null, and serve then answers 500 instead of sending a broken
    // array.
    auto json = companionJSONText(notification.toJSON());
    return {std::move(notification), json ? std::make_shared<const std::string>(std::move(*json)) : nullptr};
}

void CompanionNotifications::setRecent(std::vector<MirroredNotification> notifications) {
    if (notifications.size() > maxRecent) notifications.erase(notifications.begin() + maxRecent, notifications.end());
    std::vector<Stored> list;
    list.reserve(notifications.size());
    for (auto& notification : notifications) list.push_back(stored(std::move(notification)));
    // Encoding happens above, outside the lock, and only the swap is guarded. The lock is released
    // before list is destroyed, so the old entries are freed outside the mutex.
    std::lock_guard lock(mutex_);
    recent_.swap(list);
}

std::size_t CompanionNotifications::recentCount() const {
    std::lock_guard lock(mutex_);
    return recent_.size();
}

void CompanionNotifications::serve(const CompanionExchange& exchange) const {
    static const auto open = std::make_shared<const std::string>("[");
    static const auto comma = std::make_shared<const std::string>(",");
    static const auto close = std::make_shared<const std::string>("]");
    // The list goes out as the stored texts themselves, shared by every phone
    // that asks: a phone that does not read makes the server hold no copy.
    std::vector<CompanionConnection::Bytes> pieces{nullptr, open};
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : recent_) {
            // More than two pieces means an entry already follows the opening bracket, so a comma
            // goes first. For two entries the pieces are: head, "[", a, ",", b, "]".
            if (pieces.size() > 2) pieces.push_back(comma);
            pieces.push_back(entry.json);
        }
    }
    pieces.push_back(close);
    std::uint64_t length = 0;
    // Starts at 1 to skip the empty head slot. A null piece is an entry whose encoding failed.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (!pieces[i]) {
            exchange.answerError("500 Internal Server Error", "Failed to encode notifications");
            return;
        }
        length += pieces[i]->size();
    }
    pieces[0] = std::make_shared<const std::string>(
        CompanionHTTPResponse::head("200 OK", "application/json; charset=utf-8", length));
    exchange.connection->sendPiecesAndClose(std::move(pieces));
}

void CompanionNotifications::receive(const CompanionExchange& exchange, std::string_view body) {
    const auto parsed = CompanionNotificationPost::parse(body, exchange.request.clientDeviceName());
    if (const auto* error = std::get_if<CompanionNotificationPost::Error>(&parsed)) {
        exchange.answerError("400 Bad Request", *error == CompanionNotificationPost::Error::notAnObject
                                                    ? "Invalid JSON notification payload"
                                                    : "Notification body is required");
        return;
    }
    const auto& post = std::get<CompanionNotificationPost>(parsed);
    // Without a given code the record picks one out of the title and the body.
    const MirroredNotification notification(Uuid::random(), post.appName, post.title, post.body, post.sender,
                                            std::chrono::system_clock::now());
    // Encoded before taking the lock, so the mutex is held only for the insert.
    auto entry = stored(notification);
    {
        std::lock_guard lock(mutex_);
        recent_.insert(recent_.begin(), std::move(entry));
        // Inserting at the front and popping the back keeps at most maxRecent entries, dropping
        // the oldest.
        if (recent_.size() > maxRecent) recent_.pop_back();
    }
    // Runs after the lock is released, as Reports requires.
    reports_.received(notification);
    nlohmann::json answer{{"status", "ok"}, {"id", notification.id.string()}};
    // "otp" appears in the answer only when the record found a code.
    if (notification.extractedOTP) answer["otp"] = *notification.extractedOTP;
    exchange.answerJSON("200 OK", answer);
}

}  // namespace corvane
