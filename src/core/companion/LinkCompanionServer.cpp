/*
 * Runs the companion HTTP server. It binds one or more listening sockets, hands each accepted
 * socket to one of a fixed set of worker event loops in turn, and admits it through the connection
 * registry's limits. Periodic tasks (the overdue-connection sweep, event-stream keepalives and
 * display frame repeats) run as timers on the first worker's loop and sleep while no connection is
 * open. stop takes the acceptors, timers and advertiser out under the lock, tears them down after
 * releasing it, and gives the streams a bounded time to flush. A configuration change closes the
 * open streams whose credentials no longer pass.
 */
#include "core/companion/LinkCompanionServer.hpp"

#include <unistd.h>

#include <algorithm>

#include <asio/ip/v6_only.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/CompanionHTTPParser.hpp"
#include "core/companion/CompanionServerError.hpp"
#include "core/companion/CompanionServiceAdvertiser.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/logging/QuorAppLogger.hpp"

namespace corvane {
namespace {

constexpr std::string_view kLogCategory = "companion";

// Overdue connections are closed at most this much later than their deadline.
std::chrono::steady_clock::duration sweepInterval(const CompanionServerOptions& options) {
    // The interval is a quarter of the shortest timeout, kept between 10 ms and 1 s. With the
    // defaults (30 s, 10 s, 30 s) the shortest is 10 s, its quarter is 2.5 s, and the clamp gives
    // 1 s. A test using 20 ms timeouts gets 5 ms, which is raised to 10 ms.
    const auto shortest = std::min({options.idleTimeout, options.headTimeout, options.sendStallTimeout});
    return std::clamp<std::chrono::steady_clock::duration>(shortest / 4, std::chrono::milliseconds(10),
                                                           std::chrono::seconds(1));
}

// How long `stop` lets the streams send what they still have queued.
constexpr auto kStreamFlushTime = std::chrono::seconds(1);

std::string machineHostName() {
    char name[256] = {};
    // gethostname gets one byte less than the buffer, so even a truncated name ends at the zeroed
    // last byte. On failure the empty result adds no host names.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

unsigned workerCount(unsigned requested) {
    if (requested > 0) return requested;
    // A count of zero asks for an automatic choice: hardware_concurrency clamped to 2..4. A
    // machine reporting 0 or 1 cores still gets two loops, and one reporting 16 gets four.
    return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

// Binds one listener: the given address, else every interface on one
// dual-stack socket, falling back to IPv4 where the system has no IPv6.
std::shared_ptr<asio::ip::tcp::acceptor> openAcceptor(asio::io_context& io, const std::string& listenAddress,
                                                      std::uint16_t port) {
    auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(io);
    // Each attempt opens, configures, binds and listens on the same acceptor. On failure it closes
    // the socket again, so the IPv4 fallback can reopen that acceptor with the other family.
    const auto listenOn = [&](const asio::ip::address& address) {
        std::error_code ec;
        const asio::ip::tcp::endpoint endpoint(address, port);
        acceptor->open(endpoint.protocol(), ec);
        if (ec) return ec;
        acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        // Clearing v6_only makes the IPv6 wildcard socket accept IPv4 clients as mapped addresses,
        // which lets one socket serve both families.
        if (address.is_v6()) acceptor->set_option(asio::ip::v6_only(false), ec);
        acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) acceptor->close();
        return ec;
    };

    std::error_code ec;
    if (!listenAddress.empty()) {
        const auto address = asio::ip::make_address(listenAddress, ec);
        if (!ec) ec = listenOn(address);
    } else {
        ec = listenOn(asio::ip::address_v6::any());
        // Only a missing IPv6 family falls back to IPv4. Any other error, such as the port being
        // taken, is reported as it is.
        if (ec == asio::error::address_family_not_supported) ec = listenOn(asio::ip::address_v4::any());
    }
    if (ec == asio::error::address_in_use) throw CompanionServerError::addressInUse(port);
    // An unparsable listen address also ends up here, carrying the address parser's message.
    if (ec) throw CompanionServerError::listenerFailed(port, ec.message());
    return acceptor;
}

// One listener per address, all on the port the first one got.
std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> openAcceptors(asio::io_context& io,
                                                                    const std::vector<std::string>& addresses,
                                                                    std::uint16_t port) {
    std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> acceptors;
    // An empty address list means one listener on every interface, expressed as the empty string.
    for (const auto& address : addresses.empty() ? std::vector<std::string>{""} : addresses) {
        acceptors.push_back(openAcceptor(io, address, port));
        // After each bind the port becomes the one the first listener actually got. With port 0
        // the first listener picks a free port, say 53124, and every later address is bound to
        // 53124 too.
        port = acceptors.front()->local_endpoint().port();
    }
    return acceptors;
}

}  // namespace

// Members are initialised in declaration order, so options_ is set before the registry, hub and
// limiter read from it. The feature callbacks capture this and look up the owner's callback on
// every call, so they reach whatever callbacks start installed later.
LinkCompanionServer::LinkCompanionServer(std::string hostName, std::filesystem::path downloadDirectory,
                                         bool requireAuth, std::string pairingPIN, std::string sessionToken,
                                         CompanionServerOptions options)
    : options_(std::move(options)),
      connections_({options_.maxConnections, options_.maxConnectionsPerAddress, options_.maxConnectionsPerNetwork,
                    options_.fairShareOfConnections}),
      eventStreams_({maxEventStreams, options_.streamQueueLimit, false}),
      clipboard_({[this](const ClipboardSyncEntry& entry) {
                      // callback copies the current function under the lock. An empty one (before
                      // start, or one the owner left unset) is skipped.
                      if (const auto report = callback(&LinkCompanionServerCallbacks::onClipboardReceived)) report(entry);
                  },
                  [this](std::string_view name, std::string_view payload) { broadcastSSEEvent(name, payload); }}),
      notifications_({[this](const MirroredNotification& notification) {
          if (const auto report = callback(&LinkCompanionServerCallbacks::onNotificationReceived)) report(notification);
      }}),
      files_(std::move(downloadDirectory),
             {[this](const LinkFileTransferRecord& record) {
                  if (const auto report = callback(&LinkCompanionServerCallbacks::onFileUploaded)) report(record);
              },
              [this](std::string_view name, std::string_view payload) { broadcastSSEEvent(name, payload); }}),
      remote_({[this] { return callback(&LinkCompanionServerCallbacks::onRemoteAction); }}),
      display_(maxDisplayViewers,
               {[this](std::string_view name, std::string_view payload) { broadcastSSEEvent(name, payload); }}),
      hostName_(std::move(hostName)),
      requireAuth_(requireAuth),
      pairingPIN_(std::move(pairingPIN)),
      sessionToken_(std::move(sessionToken)),
      failedAttempts_({options_.failedAttemptLimit, options_.failedAttemptWindow}, options_.pinFailureBudgets,
                      options_.maxTrackedFailingAddresses) {
    const std::string machineName = machineHostName();
    // The Host names that protected requests may carry: the configured ones, plus this machine's
    // name and its .local form when the name can be read.
    ownHostNames_ = options_.allowedHostNames;
    if (!machineName.empty()) {
        ownHostNames_.push_back(machineName);
        ownHostNames_.push_back(machineName + ".local");
    }
    // All routes are registered before any worker thread runs; routes_ is only read afterwards.
    registerOwnRoutes();
    clipboard_.registerRoutes(routes_);
    notifications_.registerRoutes(routes_);
    files_.registerRoutes(routes_);
    remote_.registerRoutes(routes_);
    display_.registerRoutes(routes_);
    // The worker threads start here rather than in start. Each loop's work guard keeps run from
    // returning while no work is queued, so the threads wait idle until start gives them sockets
    // and timers.
    const unsigned count = workerCount(options_.workerThreads);
    for (unsigned i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        // Capturing the io_context's address is valid because each Worker sits in its own
        // unique_ptr and does not move when workers_ grows.
        worker->thread = std::thread([io = &worker->io] { io->run(); });
        workers_.push_back(std::move(worker));
    }
}

LinkCompanionServer::~LinkCompanionServer() {
    stop();
    // Callbacks still running answer through the loops, which run until then.
    remote_.join();
    // Dropping the work guard lets run return once the loop is drained, and stop makes it return
    // at once, so the joins below cannot hang.
    for (auto& worker : workers_) {
        worker->work.reset();
        worker->io.stop();
    }
    for (auto& worker : workers_) worker->thread.join();
    // Destroying the loops destroys the connections still waiting in them;
    // they unregister themselves, so the rest of the server must still exist.
    workers_.clear();
}

std::uint16_t LinkCompanionServer::start(std::uint16_t port, bool advertiseBonjour,
                                         LinkCompanionServerCallbacks callbacks) {
    // Stopping first means the acceptors, timers and streams of an earlier run are gone before new
    // ones are created.
    stop();
    {
        std::lock_guard lock(mutex_);
        callbacks_ = std::move(callbacks);
    }
    // The listeners are bound before any running state is recorded, so a throw here leaves
    // isRunning_ false and no acceptors stored.
    const auto acceptors = openAcceptors(workers_.front()->io, options_.listenAddresses, port);
    const std::uint16_t boundPort = acceptors.front()->local_endpoint().port();

    std::string hostName;
    bool requireAuth = false;
    const bool displayStreaming = display_.isActive();
    {
        std::lock_guard lock(mutex_);
        acceptors_ = acceptors;
        activePort_ = boundPort;
        isRunning_ = true;
        hostName = hostName_;
        requireAuth = requireAuth_;
        // Accepting and the periodic tasks start under the lock, because acceptNext advances
        // nextWorker_ and repeatEvery appends to timers_.
        for (const auto& acceptor : acceptors) acceptNext(acceptor);
        // Three tasks are scheduled: sweeping connections past their deadlines, keepalive comments
        // on event streams, and repeating the latest display frame to viewers.
        repeatEvery(sweepInterval(options_), [this] { connections_.closeOverdue(now()); });
        repeatEvery(options_.keepaliveInterval, [this] { sendKeepalive(); });
        repeatEvery(options_.displayRepeatInterval, [this] { display_.repeatFrame(); });
    }
    // Uploads cut short by a crash or kill -9 of an earlier run would stay for good.
    if (const auto removed = files_.removeLeftoverUploads()) {
        logger().info("Removed " + std::to_string(removed) + " partial uploads left by an earlier run", kLogCategory);
    }
    // The advertiser is built outside the lock, from the host name and auth flag copied under it,
    // and is stored afterwards so that stop can destroy it.
    if (advertiseBonjour) {
        auto advertiser = CompanionServiceAdvertiser::start(
            {CompanionServiceAdvertiser::instanceName(hostName), std::string(bonjourServiceType), boundPort,
             CompanionServiceAdvertiser::txtRecord(hostName, requireAuth, displayStreaming)},
            [this](std::string_view message) { logger().warn(message, kLogCategory); });
        std::lock_guard lock(mutex_);
        advertiser_ = std::move(advertiser);
    }
    return boundPort;
}

void LinkCompanionServer::stop() {
    std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> acceptors;
    std::unique_ptr<CompanionServiceAdvertiser> advertiser;
    std::vector<std::shared_ptr<PeriodicTask>> timers;
    // Stream clients are taken out of both hubs first, so later broadcasts no longer reach them
    // while they flush.
    auto streams = eventStreams_.takeAll();
    const auto viewers = display_.viewers().takeAll();
    streams.insert(streams.end(), viewers.begin(), viewers.end());
    std::vector<std::shared_ptr<CompanionConnectionRegistry::Member>> others;
    {
        std::lock_guard lock(mutex_);
        acceptors = std::exchange(acceptors_, {});
        advertiser = std::move(advertiser_);
        timers = std::exchange(timers_, {});
        // Registry members that are not streams are collected under the lock and closed after it,
        // so no connection's close runs inside mutex_.
        for (auto& connection : connections_.members()) {
            if (std::find(streams.begin(), streams.end(), connection) == streams.end()) {
                others.push_back(std::move(connection));
            }
        }
        isRunning_ = false;
        activePort_ = 0;
    }
    // Everything taken under the lock is torn down after the lock is released, in this order:
    // advertiser, listeners, timers, then other connections.
    advertiser.reset();
    for (const auto& acceptor : acceptors) {
        std::error_code ec;
        // Closing with an error code keeps a failed close from throwing. A pending async_accept
        // then completes with operation_aborted, which acceptNext ignores.
        acceptor->close(ec);
    }
    // A cancelled wait completes with an error, and scheduleTick's handler returns on it without
    // rescheduling. The tasks were also removed from timers_ above.
    for (const auto& task : timers) task->timer->cancel();
    for (const auto& connection : others) connection->close();
    // What the streams were last told (such as the display going off) still
    // reaches them, within a bounded time.
    for (const auto& stream : streams) stream->closeStreamAfterSending(now() + kStreamFlushTime);
    const auto allClosed = [&] {
        return std::all_of(streams.begin(), streams.end(), [](const auto& stream) { return stream->isClosed(); });
    };
    // The streams' deadline comes from now(), which a test may hold still, so this loop bounds the
    // wait by the steady clock instead, polling every 5 ms.
    const auto flushEnd = std::chrono::steady_clock::now() + kStreamFlushTime;
    while (!allClosed() && std::chrono::steady_clock::now() < flushEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Streams still open after the wait are closed outright.
    for (const auto& stream : streams) stream->close();
    remote_.waitUntilIdle();
}

void LinkCompanionServer::updateConfiguration(std::optional<std::string> hostName,
                                              std::filesystem::path downloadDirectory, bool requireAuth,
                                              std::string pairingPIN, std::string sessionToken) {
    bool authRequired = false;
    std::string pin;
    std::string token;
    // The files module takes the new directory itself, outside the server's lock.
    files_.setDownloadDirectory(std::move(downloadDirectory));
    {
        std::lock_guard lock(mutex_);
        if (hostName) hostName_ = std::move(*hostName);
        requireAuth_ = requireAuth;
        // A new PIN ends a pause: the guesses so far say nothing about it.
        if (pairingPIN != pairingPIN_) failedAttempts_.forgetPIN();
        pairingPIN_ = std::move(pairingPIN);
        sessionToken_ = std::move(sessionToken);
        // The copies taken under the lock feed the check below, so the hubs are scanned without
        // holding mutex_.
        authRequired = requireAuth_;
        pin = pairingPIN_;
        token = sessionToken_;
    }
    // An open stream survives only if its opening request and route still pass isAuthorized
    // against the new auth flag, PIN and token.
    const auto stillAllowed = [&](const CompanionHTTPRequest& request, const CompanionRoute& route) {
        return CompanionHTTPParser::isAuthorized(request, route, authRequired, pin, token);
    };
    // takeRefused removes the clients under the hub's lock, and closeConnections closes them after
    // that lock is released.
    closeConnections(eventStreams_.takeRefused(stillAllowed));
    closeConnections(display_.viewers().takeRefused(stillAllowed));
}

std::uint16_t LinkCompanionServer::activePort() const {
    std::lock_guard lock(mutex_);
    return activePort_;
}

bool LinkCompanionServer::isRunning() const {
    std::lock_guard lock(mutex_);
    return isRunning_;
}

std::optional<std::chrono::steady_clock::duration> LinkCompanionServer::pinLoginPausedFor() const {
    std::lock_guard lock(mutex_);
    // Read under mutex_, which also guards failedAttempts_.
    return failedAttempts_.pinPausedFor(now());
}

std::string LinkCompanionServer::pinLoginPauseText(std::chrono::steady_clock::duration pause, QuorLanguage language) {
    // Rounds up to whole minutes with a floor of one: a 90 s pause reads 2 minutes, a 10 s pause
    // reads 1, and a zero pause still reads 1.
    const auto minutes = std::to_string(std::max<long long>(std::chrono::ceil<std::chrono::minutes>(pause).count(), 1));
    return quorText("Too many wrong PINs from the network; PIN pairing is paused for " + minutes + " minutes.",
                    "Ağdan çok fazla yanlış PIN girildi; PIN ile eşleştirme " + minutes + " dakika duraklatıldı.",
                    language);
}

// Must run with mutex_ held because it advances nextWorker_. It re-arms itself from its own
// handler, so each acceptor keeps one accept pending until it is closed.
void LinkCompanionServer::acceptNext(const std::shared_ptr<asio::ip::tcp::acceptor>& acceptor) {
    // The workers take the connections in turn; each lives on its worker's loop from then on.
    auto& loop = workers_[nextWorker_++ % workers_.size()]->io;
    // Passing a loop makes the new socket belong to that worker's loop, while the handler itself
    // runs on the acceptor's loop.
    acceptor->async_accept(loop, [this, acceptor](std::error_code ec, asio::ip::tcp::socket socket) {
        // operation_aborted means stop closed the acceptor, so there is no re-arm.
        if (ec == asio::error::operation_aborted) return;
        std::shared_ptr<CompanionConnection> connection;
        {
            std::lock_guard lock(mutex_);
            // Stopped or restarted meanwhile.
            if (std::find(acceptors_.begin(), acceptors_.end(), acceptor) == acceptors_.end()) return;
            // Any other accept error skips admission but still re-arms, so one failed accept does
            // not end listening.
            if (!ec) connection = admitConnection(std::move(socket));
            // A newly admitted connection wakes the timers that went to sleep while the server had
            // no connections.
            if (connection) wakePeriodicTasks();
            acceptNext(acceptor);
        }
        // A refused connection is closed at once, as `socket` goes out of scope.
        if (connection) connection->start();
    });
}

std::shared_ptr<CompanionConnection> LinkCompanionServer::admitConnection(asio::ip::tcp::socket socket) {
    std::error_code ec;
    // A peer that has already gone has no remote endpoint, and its socket is dropped.
    const auto peer = socket.remote_endpoint(ec);
    if (ec) return nullptr;
    // These keys are how the registry counts connections per address and per network.
    const std::string key = peerAddressKey(peer.address());
    const std::string network = peerNetworkKey(peer.address());
    std::shared_ptr<CompanionConnection> connection;
    // connection is set only if admit calls the factory. Otherwise it stays null, and the caller
    // lets the socket close as refused.
    connections_.admit(key, network, [&] {
        connection = std::make_shared<CompanionConnection>(std::move(socket), *this, key, network);
        return connection;
    });
    return connection;
}

// Unregisters the connection so the registry's limits count only connections still alive.
void LinkCompanionServer::connectionEnded(CompanionConnection* connection) { connections_.remove(connection); }

// Must be called with mutex_ held. Every periodic timer lives on the first worker's loop, so no
// two ticks ever run in parallel.
void LinkCompanionServer::repeatEvery(std::chrono::steady_clock::duration interval, std::function<void()> tick) {
    auto task = std::make_shared<PeriodicTask>(
        PeriodicTask{std::make_shared<asio::steady_timer>(workers_.front()->io), interval, std::move(tick)});
    timers_.push_back(task);
    scheduleTick(task);
}

void LinkCompanionServer::scheduleTick(const std::shared_ptr<PeriodicTask>& task) {
    // The next expiry counts from the previous one, so ticks do not drift.
    auto& timer = *task->timer;
    // A default expiry (a new or just-woken timer) counts from now. With a 15 s interval, expiries
    // fall at t+15, t+30 and so on, even if a tick ran late.
    timer.expires_at(timer.expiry() == asio::steady_timer::time_point{} ? asio::steady_timer::clock_type::now() + task->interval
                                                                       : timer.expiry() + task->interval);
    timer.async_wait([this, task](std::error_code ec) {
        // Any error, cancellation by stop included, ends the chain without rescheduling.
        if (ec) return;
        {
            std::lock_guard lock(mutex_);
            // A timer that stop() took away is no longer ours to run.
            if (std::find(timers_.begin(), timers_.end(), task) == timers_.end()) return;
            // With no connection open the task stops rescheduling and marks itself asleep until
            // wakePeriodicTasks restarts it.
            if (connections_.empty()) {
                task->asleep = true;
                return;
            }
            // The next wait is armed under the lock, but the tick itself runs after the lock is
            // released, so work done in a tick never holds mutex_.
            scheduleTick(task);
        }
        task->tick();
    });
}

// Only tasks marked asleep are touched. Running ones keep their schedule, so a burst of admissions
// does not push their ticks back.
void LinkCompanionServer::wakePeriodicTasks() {
    for (const auto& task : timers_) {
        if (!task->asleep) continue;
        task->asleep = false;
        // Counted afresh from now: a sleep of hours must not be caught up tick by tick.
        task->timer->expires_at(asio::steady_timer::time_point{});
        scheduleTick(task);
    }
}

void LinkCompanionServer::setLatestOutgoingClipboard(const std::string& text) { clipboard_.setLatestOutgoing(text); }

void LinkCompanionServer::setRecentNotifications(std::vector<MirroredNotification> notifications) {
    notifications_.setRecent(std::move(notifications));
}

void LinkCompanionServer::broadcastSSEEvent(std::string_view name, std::string_view payloadJSON) {
    // Skips building the event text when no stream is open.
    if (eventStreams_.empty()) return;
    // One shared buffer is queued on every stream rather than one copy per client.
    eventStreams_.send(std::make_shared<const std::string>(CompanionEventStream::event(name, payloadJSON)));
}

void LinkCompanionServer::sendKeepalive() {
    // The keepalive text is built once, and the same buffer is reused on every tick.
    static const auto ping = std::make_shared<const std::string>(CompanionEventStream::keepalive());
    eventStreams_.send(ping);
}

void LinkCompanionServer::setSharedFiles(std::vector<LinkSharedFileItem> items) { files_.setShared(std::move(items)); }

void LinkCompanionServer::setDisplayStreamingActive(bool active, const std::optional<std::string>& stopReason) {
    display_.setActive(active, stopReason);
}

void LinkCompanionServer::publishDisplayFrame(std::span<const std::uint8_t> jpeg) { display_.publishFrame(jpeg); }

std::size_t LinkCompanionServer::connectedDisplayViewerCount() const { return display_.viewers().size(); }

// Every deadline and limiter check goes through here, so a test clock replaces the steady clock
// everywhere at once.
std::chrono::steady_clock::time_point LinkCompanionServer::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

QuorAppLogger& LinkCompanionServer::logger() const {
    return options_.logger ? *options_.logger : *QuorAppLogger::shared("Corvane");
}

}  // namespace corvane
