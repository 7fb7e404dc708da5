#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json_fwd.hpp>

#include "core/companion/CompanionConnectionRegistry.hpp"
#include "core/companion/CompanionExchange.hpp"
#include "core/companion/CompanionFailedAttemptLimiter.hpp"
#include "core/companion/CompanionHTTPRequest.hpp"
#include "core/companion/CompanionHTTPResponse.hpp"
#include "core/models/ClipboardSyncEntry.hpp"
#include "core/companion/MacRemoteAction.hpp"
#include "core/models/CompanionPeer.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSharedFileItem.hpp"
#include "core/models/MirroredNotification.hpp"
#include "kit/foundation/Uuid.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "core/companion/CompanionRoute.hpp"
#include "core/companion/CompanionRouteTable.hpp"
#include "core/companion/CompanionStreamHub.hpp"
#include "core/companion/clipboard/CompanionClipboard.hpp"
#include "core/companion/display/CompanionDisplay.hpp"
#include "core/companion/files/CompanionFiles.hpp"
#include "core/companion/notifications/CompanionNotifications.hpp"
#include "core/companion/remote/CompanionRemote.hpp"

namespace corvane {

class CompanionConnection;
class CompanionServiceAdvertiser;
class QuorAppLogger;

// What the server reports to its owner. Called on server threads, outside
// the server's lock, possibly several at once: receivers must be thread-safe.
struct LinkCompanionServerCallbacks {
    // A phone posted clipboard text that was accepted.
    std::function<void(const ClipboardSyncEntry&)> onClipboardReceived;
    // A phone posted a notification that was accepted.
    std::function<void(const MirroredNotification&)> onNotificationReceived;
    // An upload was stored under its final name.
    std::function<void(const LinkFileTransferRecord&)> onFileUploaded;
    // A phone asked for a remote action; the server answers the phone with the
    // result. May block: it runs on a thread of its own, not a connection's loop.
    std::function<MacRemoteExecutionResult(MacRemoteAction, const std::string& sender)> onRemoteAction;
    // Every request that reaches a protected route.
    std::function<void(const CompanionPeer&)> onPeerActivity;
    // Too many wrong PINs came from the network: PIN login is paused for everyone
    // (but the addresses that already paired with the PIN) for the given time.
    // `LinkCompanionServer::pinLoginPauseText` words it for the user.
    std::function<void(std::chrono::steady_clock::duration)> onPINLoginPaused;
};

// Limits and plumbing with production defaults; tests shorten the timers.
struct CompanionServerOptions {
    // Where to listen: IP literals, all on one port; empty for every interface
    // (IPv6 and IPv4 on one socket).
    std::vector<std::string> listenAddresses;
    // Names besides IP literals, "localhost" and this machine's own names that
    // protected requests may carry as their Host (letter case ignored).
    std::vector<std::string> allowedHostNames;
    // A connection that delivers no byte of its head or body for this long is closed.
    std::chrono::steady_clock::duration idleTimeout = std::chrono::seconds(30);
    // The whole head must have arrived this long after the connection was accepted.
    std::chrono::steady_clock::duration headTimeout = std::chrono::seconds(10);
    // A connection whose peer accepts no byte of what is sent to it for this long is closed.
    std::chrono::steady_clock::duration sendStallTimeout = std::chrono::seconds(30);
    // Open connections at most. At the limit a newcomer displaces the oldest
    // connection that is cheap to drop (its head still incomplete, or answered with
    // nothing sent since), else the oldest of an address holding more than its fair
    // share; when there is none, the newcomer is closed.
    std::size_t maxConnections = 256;
    // Open connections from one address (IPv6: one /64) at most; more are closed at once.
    std::size_t maxConnectionsPerAddress = 32;
    // Open connections from one IPv4 /24 at most; at the limit a newcomer displaces
    // one of the same network as above.
    std::size_t maxConnectionsPerNetwork = 128;
    // Connections one address may hold before its busy ones may be displaced.
    std::size_t fairShareOfConnections = 8;
    // Wrong credentials from one address (IPv6: one /64) within the window that make it wait.
    std::size_t failedAttemptLimit = 10;
    std::chrono::steady_clock::duration failedAttemptWindow = std::chrono::seconds(60);
    // Wrong PINs from all addresses together: while any of these is spent, PIN login
    // pauses. Together they allow at most 200 guesses a day however many addresses try,
    // so that a random six-digit PIN holds for years on average.
    std::vector<CompanionFailedAttemptLimiter::Budget> pinFailureBudgets = {
        {30, std::chrono::minutes(10)}, {200, std::chrono::hours(24)}};
    // Address groups with recent wrong credentials that are remembered at most.
    std::size_t maxTrackedFailingAddresses = 4096;
    // The comment sent on every event stream so that idle streams stay open
    // and dead ones are noticed.
    std::chrono::steady_clock::duration keepaliveInterval = std::chrono::seconds(15);
    // While no new display frame comes (a still screen), viewers get the latest one again
    // this often: a browser draws an MJPEG part only once more bytes follow it.
    std::chrono::steady_clock::duration displayRepeatInterval = std::chrono::seconds(1);
    // Bytes that may wait for one event stream; a stream over it is closed.
    std::size_t streamQueueLimit = 4 * 1024 * 1024;
    // The time that deadlines and the failed-attempt limits count with; null for the steady
    // clock. Tests pass a clock they move by hand instead of waiting.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Threads that run connections and handlers; 0 picks 2 to 4 by core count.
    // Each thread has an event loop of its own; the first also accepts.
    unsigned workerThreads = 0;
    // Null logs to the application logger of "Corvane".
    std::shared_ptr<QuorAppLogger> logger;
};

// The LAN companion server: a small HTTP/1.1 server for phone browsers,
// shortcuts and scripts, one request per connection, announced over DNS-SD.
// Every field below `mutex_` is guarded by it. `start` and `stop` are called
// by the owner from one thread at a time.
class LinkCompanionServer {
public:
    static constexpr std::string_view bonjourServiceType = "_corvane._tcp";

    LinkCompanionServer(std::string hostName, std::filesystem::path downloadDirectory, bool requireAuth,
                        std::string pairingPIN, std::string sessionToken, CompanionServerOptions options = {});
    // Stops and waits for the worker threads; must not run on one of them.
    ~LinkCompanionServer();
    LinkCompanionServer(const LinkCompanionServer&) = delete;
    LinkCompanionServer& operator=(const LinkCompanionServer&) = delete;

    // Listens on `port` (0: any free port) and returns the bound port. A
    // running server is stopped first. Throws CompanionServerError.
    std::uint16_t start(std::uint16_t port, bool advertiseBonjour, LinkCompanionServerCallbacks callbacks);
    // Closes the listener and every connection, and waits for remote actions that are
    // still running (their tools have time limits), so that no callback runs after it. Safe when stopped.
    void stop();
    // Takes effect for the next request; the listener and its advertisement are untouched. Open
    // streams (event streams, display viewers) whose credential no longer passes are closed, so a
    // phone that paired with a replaced PIN or token stops receiving at once.
    void updateConfiguration(std::optional<std::string> hostName, std::filesystem::path downloadDirectory,
                             bool requireAuth, std::string pairingPIN, std::string sessionToken);

    std::uint16_t activePort() const;
    bool isRunning() const;
    // How long PIN login stays paused after too many wrong PINs, or nothing when it is not.
    std::optional<std::chrono::steady_clock::duration> pinLoginPausedFor() const;
    // "Too many wrong PINs from the network; PIN pairing is paused for N minutes."
    static std::string pinLoginPauseText(std::chrono::steady_clock::duration pause, QuorLanguage language);

    // The features: each forwards to its module (see README.md).
    // Makes `text` the clipboard that phones get and tells every open event stream.
    void setLatestOutgoingClipboard(const std::string& text);
    // Replaces the list GET "/api/v1/notifications" answers with (newest first, first 50 kept).
    void setRecentNotifications(std::vector<MirroredNotification> notifications);
    // Sends one event to every open event stream; `payloadJSON` is one line of JSON.
    void broadcastSSEEvent(std::string_view name, std::string_view payloadJSON);

    static constexpr std::size_t maxEventStreams = 24;

    // Replaces the files offered to phones (each id at most once) and tells the event streams.
    void setSharedFiles(std::vector<LinkSharedFileItem> items);
    static constexpr std::size_t maxRecentNotifications = CompanionNotifications::maxRecent;

    // Switches the display mode; off forgets the frame and closes every viewer.
    // Tells the event streams either way, with `stopReason` ("reason") when the capture ended on its own.
    void setDisplayStreamingActive(bool active, const std::optional<std::string>& stopReason = std::nullopt);
    // One complete JPEG image from the capture, on any thread: kept as the latest
    // frame and sent to every viewer that is not still receiving an earlier one.
    // Ignored while the display mode is off, and when empty.
    void publishDisplayFrame(std::span<const std::uint8_t> jpeg);
    std::size_t connectedDisplayViewerCount() const;

    static constexpr std::size_t maxDisplayViewers = 8;

private:
    friend class CompanionConnection;

    // Connections and timers (LinkCompanionServer.cpp).
    void acceptNext(const std::shared_ptr<asio::ip::tcp::acceptor>& acceptor);
    // Takes a new connection in, or refuses it (null) over the limits.
    std::shared_ptr<CompanionConnection> admitConnection(asio::ip::tcp::socket socket);
    void connectionEnded(CompanionConnection* connection);
    // A task run every `interval` on the first worker's loop until the server
    // stops, while connections are open; with none it sleeps until the next one
    // is admitted, so an unused server does not wake up at all.
    struct PeriodicTask {
        std::shared_ptr<asio::steady_timer> timer;
        std::chrono::steady_clock::duration interval;
        std::function<void()> tick;
        bool asleep = false;
    };
    // Call with the lock held.
    void repeatEvery(std::chrono::steady_clock::duration interval, std::function<void()> tick);
    void scheduleTick(const std::shared_ptr<PeriodicTask>& task);
    // Called with the lock held when a connection is admitted.
    void wakePeriodicTasks();
    QuorAppLogger& logger() const;
    // The time by `options_.clock`.
    std::chrono::steady_clock::time_point now() const;
    // The callback of the moment (copied under the lock, called outside it).
    template <class Callback>
    Callback callback(Callback LinkCompanionServerCallbacks::*which) const {
        std::lock_guard lock(mutex_);
        return callbacks_.*which;
    }

    // Dispatch, the gate in front of protected routes, and the server's own routes
    // (LinkCompanionServerDispatch.cpp).
    void registerOwnRoutes();
    void dispatchRequest(std::string_view head, std::string initialBody,
                         const std::shared_ptr<CompanionConnection>& connection);
    CompanionExchange::Settings settings() const;
    bool admit(const CompanionExchange& exchange);
    void reportPeerActivity(const CompanionExchange& exchange);
    void serveHealth(const CompanionExchange& exchange) const;
    void serveStatus(const CompanionExchange& exchange) const;
    void attachEventStream(const CompanionExchange& exchange);
    void sendKeepalive();

    // One event loop per worker thread. Connections are handed to the loops in
    // turn and stay on theirs, so a connection's handlers never run in parallel
    // and need no cross-thread hand-offs.
    struct Worker {
        asio::io_context io{1};
        asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
        std::thread thread;
    };

    const CompanionServerOptions options_;
    std::vector<std::unique_ptr<Worker>> workers_;
    // The machine's names and the allowed ones that a Host header may carry; fixed at construction.
    std::vector<std::string> ownHostNames_;
    CompanionConnectionRegistry connections_;
    CompanionStreamHub eventStreams_;
    // The features, each thread-safe on its own; they register their routes at construction.
    CompanionClipboard clipboard_;
    CompanionNotifications notifications_;
    CompanionFiles files_;
    CompanionRemote remote_;
    CompanionDisplay display_;
    // Filled at construction, read only afterwards.
    CompanionRouteTable routes_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> acceptors_;  // on the first worker's loop
    std::unique_ptr<CompanionServiceAdvertiser> advertiser_;
    std::vector<std::shared_ptr<PeriodicTask>> timers_;
    std::string hostName_;
    bool requireAuth_;
    std::string pairingPIN_;
    std::string sessionToken_;
    LinkCompanionServerCallbacks callbacks_;
    CompanionFailedAttemptLimiter failedAttempts_;
    std::uint16_t activePort_ = 0;
    bool isRunning_ = false;
    std::size_t nextWorker_ = 0;  // the loop that gets the next connection
};

}  // namespace corvane
