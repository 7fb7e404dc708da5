#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/companion/CompanionExchange.hpp"
#include "core/models/ClipboardSyncEntry.hpp"

namespace corvane {

class CompanionRouteTable;

// Clipboard text both ways: the text phones get (the desktop's, or the last a
// phone posted) and the texts phones post. Thread-safe.
class CompanionClipboard {
public:
    // What the feature tells its owner; called outside the feature's lock.
    struct Reports {
        // A phone posted text that was accepted.
        std::function<void(const ClipboardSyncEntry&)> received;
        // An event for the open event streams; `payloadJSON` is one line of JSON.
        std::function<void(std::string_view name, std::string_view payloadJSON)> publish;
    };

    explicit CompanionClipboard(Reports reports);

    // GET and POST "/api/v1/clipboard".
    void registerRoutes(CompanionRouteTable& routes);
    // Makes `text` the clipboard that phones get and tells the event streams.
    void setLatestOutgoing(const std::string& text);
    // The text phones get now.
    std::string latest() const;

    // Bodies longer than this are cut (and then are no JSON).
    static constexpr std::size_t bodyCap = 2 * 1024 * 1024;

private:
    void serve(const CompanionExchange& exchange) const;
    void receive(const CompanionExchange& exchange, std::string_view body);

    const Reports reports_;
    mutable std::mutex mutex_;
    std::string latest_;
    std::string latestSHA_;
};

}  // namespace corvane
