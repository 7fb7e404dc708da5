#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <asio/thread_pool.hpp>

#include "core/companion/CompanionExchange.hpp"
#include "core/companion/MacRemoteAction.hpp"

namespace corvane {

class CompanionRouteTable;

// Remote actions phones ask the desktop for (media keys, volume, ...). The
// owner performs them; they may block, so they run on threads of their own
// and never hold up a connection's loop. Thread-safe.
class CompanionRemote {
public:
    using Perform = std::function<MacRemoteExecutionResult(MacRemoteAction, const std::string& sender)>;

    // What the feature asks of its owner.
    struct Reports {
        // The performer of the moment, or null when none is installed (the action is
        // then reported handled). Asked once per request.
        std::function<Perform()> performer;
    };

    explicit CompanionRemote(Reports reports);
    // Waits for the actions still running.
    ~CompanionRemote();

    // POST "/api/v1/remote".
    void registerRoutes(CompanionRouteTable& routes);
    // Waits until no action is running; new ones may start meanwhile on requests still open.
    void waitUntilIdle();
    // Waits for the threads that run the actions; the answers they send need the connections'
    // loops, so this comes before those stop.
    void join();

    static constexpr std::size_t bodyCap = 64 * 1024;

private:
    void receive(const CompanionExchange& exchange, std::string_view body);

    const Reports reports_;
    asio::thread_pool blockingWork_{2};
    std::mutex mutex_;
    std::size_t running_ = 0;
    std::condition_variable done_;
};

}  // namespace corvane
