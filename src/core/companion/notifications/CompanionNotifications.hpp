#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/companion/CompanionExchange.hpp"
#include "core/models/MirroredNotification.hpp"

namespace corvane {

class CompanionRouteTable;

// Notifications mirrored from phones, with the one-time codes read out of them,
// and the recent list phones read back. Thread-safe.
class CompanionNotifications {
public:
    // What the feature tells its owner; called outside the feature's lock.
    struct Reports {
        // A phone posted a notification that was accepted.
        std::function<void(const MirroredNotification&)> received;
    };

    explicit CompanionNotifications(Reports reports);

    // GET and POST "/api/v1/notifications".
    void registerRoutes(CompanionRouteTable& routes);
    // Replaces the recent list (newest first; the first `maxRecent` kept).
    void setRecent(std::vector<MirroredNotification> notifications);
    std::size_t recentCount() const;

    static constexpr std::size_t maxRecent = 50;
    static constexpr std::size_t bodyCap = 512 * 1024;

private:
    // A notification with its JSON text, made once and shared by every answer
    // that lists it; null when it cannot be encoded.
    struct Stored {
        MirroredNotification notification;
        std::shared_ptr<const std::string> json;
    };
    static Stored stored(MirroredNotification notification);

    void serve(const CompanionExchange& exchange) const;
    void receive(const CompanionExchange& exchange, std::string_view body);

    const Reports reports_;
    mutable std::mutex mutex_;
    std::vector<Stored> recent_;  // newest first
};

}  // namespace corvane
