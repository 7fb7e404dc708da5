#include "core/companion/LinkCompanionServer.hpp"

#include <algorithm>

#include <asio/ip/v6_only.hpp>
#include <asio/strand.hpp>

#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionServerError.hpp"
#include "core/companion/CompanionServiceAdvertiser.hpp"
#include "kit/logging/QuorAppLogger.hpp"

namespace corvane {
namespace {

constexpr std::string_view kLogCategory = "companion";

unsigned workerCount(unsigned requested) {
    if (requested > 0) return requested;
    return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

// Binds a listener: the given address, else every interface on one dual-stack
// socket, falling back to IPv4 where the system has no IPv6.
std::shared_ptr<asio::ip::tcp::acceptor> openAcceptor(asio::io_context& io, const std::string& listenAddress,
                                                      std::uint16_t port) {
    auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(io);
    const auto listenOn = [&](const asio::ip::address& address) {
        std::error_code ec;
        const asio::ip::tcp::endpoint endpoint(address, port);
        acceptor->open(endpoint.protocol(), ec);
        if (ec) return ec;
        acceptor->set_option(asio::socket_base::reuse_address(true), ec);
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
        if (ec == asio::error::address_family_not_supported) ec = listenOn(asio::ip::address_v4::any());
    }
    if (ec == asio::error::address_in_use) throw CompanionServerError::addressInUse(port);
    if (ec) throw CompanionServerError::listenerFailed(port, ec.message());
    return acceptor;
}

}  // namespace

LinkCompanionServer::LinkCompanionServer(std::string hostName, std::filesystem::path downloadDirectory,
                                         bool requireAuth, std::string pairingPIN, std::string sessionToken,
                                         CompanionServerOptions options)
    : options_(std::move(options)),
      logger_(options_.logger ? options_.logger : QuorAppLogger::shared("Corvane")),
      io_(std::make_unique<asio::io_context>()),
      work_(asio::make_work_guard(*io_)),
      hostName_(std::move(hostName)),
      downloadDirectory_(std::move(downloadDirectory)),
      requireAuth_(requireAuth),
      pairingPIN_(std::move(pairingPIN)),
      sessionToken_(std::move(sessionToken)),
      failedAttempts_(options_.failedAttemptLimit, options_.failedAttemptWindow) {
    const unsigned count = workerCount(options_.workerThreads);
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { io_->run(); });
}

LinkCompanionServer::~LinkCompanionServer() {
    stop();
    work_.reset();
    io_->stop();
    for (auto& worker : workers_) worker.join();
    // Destroying the context destroys the connections still waiting in it;
    // they unregister themselves, so the rest of the server must still exist.
    io_.reset();
}

std::uint16_t LinkCompanionServer::start(std::uint16_t port, bool advertiseBonjour,
                                         LinkCompanionServerCallbacks callbacks) {
    stop();
    {
        std::lock_guard lock(mutex_);
        callbacks_ = std::move(callbacks);
    }
    const auto acceptor = openAcceptor(*io_, options_.listenAddress, port);
    const std::uint16_t boundPort = acceptor->local_endpoint().port();

    std::string hostName;
    bool requireAuth = false;
    bool displayStreaming = false;
    {
        std::lock_guard lock(mutex_);
        acceptor_ = acceptor;
        activePort_ = boundPort;
        isRunning_ = true;
        hostName = hostName_;
        requireAuth = requireAuth_;
        displayStreaming = isDisplayStreaming_;
        acceptNext(acceptor);
    }
    logger_->info("Companion server listening on port " + std::to_string(boundPort), kLogCategory);

    if (advertiseBonjour) {
        auto advertiser = CompanionServiceAdvertiser::start(
            {CompanionServiceAdvertiser::instanceName(hostName), std::string(bonjourServiceType), boundPort,
             CompanionServiceAdvertiser::txtRecord(hostName, requireAuth, displayStreaming)},
            [logger = logger_](std::string_view message) { logger->warn(message, kLogCategory); });
        std::lock_guard lock(mutex_);
        advertiser_ = std::move(advertiser);
    }
    return boundPort;
}

void LinkCompanionServer::stop() {
    std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
    std::unique_ptr<CompanionServiceAdvertiser> advertiser;
    std::vector<std::shared_ptr<CompanionConnection>> open;
    {
        std::lock_guard lock(mutex_);
        acceptor = std::move(acceptor_);
        advertiser = std::move(advertiser_);
        for (const auto& [_, weak] : connections_) {
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
        }
        const bool wasRunning = isRunning_;
        isRunning_ = false;
        activePort_ = 0;
        if (!wasRunning && open.empty()) return;
    }
    advertiser.reset();
    if (acceptor) {
        std::error_code ec;
        acceptor->close(ec);
    }
    for (const auto& connection : open) connection->close();
    logger_->info("Companion server stopped", kLogCategory);
}

void LinkCompanionServer::updateConfiguration(std::optional<std::string> hostName,
                                              std::filesystem::path downloadDirectory, bool requireAuth,
                                              std::string pairingPIN, std::string sessionToken) {
    std::lock_guard lock(mutex_);
    if (hostName) hostName_ = std::move(*hostName);
    downloadDirectory_ = std::move(downloadDirectory);
    requireAuth_ = requireAuth;
    pairingPIN_ = std::move(pairingPIN);
    sessionToken_ = std::move(sessionToken);
}

std::uint16_t LinkCompanionServer::activePort() const {
    std::lock_guard lock(mutex_);
    return activePort_;
}

bool LinkCompanionServer::isRunning() const {
    std::lock_guard lock(mutex_);
    return isRunning_;
}

void LinkCompanionServer::acceptNext(const std::shared_ptr<asio::ip::tcp::acceptor>& acceptor) {
    // Each connection gets a strand of its own: its reads, writes and timers never run in parallel.
    acceptor->async_accept(asio::make_strand(*io_), [this, acceptor](std::error_code ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        std::shared_ptr<CompanionConnection> connection;
        {
            std::lock_guard lock(mutex_);
            if (acceptor != acceptor_) return;  // stopped or restarted meanwhile
            if (!ec && connections_.size() < options_.maxConnections) {
                connection = std::make_shared<CompanionConnection>(std::move(socket), *this);
                connections_.emplace(connection.get(), connection);
            }
            acceptNext(acceptor);
        }
        // A connection over the limit is closed at once, as `socket` goes out of scope.
        if (connection) connection->start();
    });
}

void LinkCompanionServer::connectionEnded(CompanionConnection* connection) {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
}

}  // namespace corvane
