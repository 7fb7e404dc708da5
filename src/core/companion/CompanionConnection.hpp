#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

namespace corvane {

class LinkCompanionServer;

// One TCP connection of the companion server carrying one request: reads the
// head, hands it to the server, reads a JSON body on request, and sends either
// one answer. Every operation runs on the
// connection's strand; the public calls are safe from any thread.
class CompanionConnection : public std::enable_shared_from_this<CompanionConnection> {
public:
    CompanionConnection(asio::ip::tcp::socket socket, LinkCompanionServer& server);
    ~CompanionConnection();
    CompanionConnection(const CompanionConnection&) = delete;
    CompanionConnection& operator=(const CompanionConnection&) = delete;

    // Starts reading the request head.
    void start();

    // The peer's address as text; an IPv4 peer on the dual-stack socket as a dotted quad.
    const std::string& remoteAddress() const { return remoteAddress_; }

    // Sends one complete answer, then closes.
    void sendAndClose(std::string bytes);
    void closeWithoutAnswer();

    // Reads until `expected` bytes are held (counting `accumulated`) or the peer
    // stops sending, then calls `completion` with at most `expected` bytes.
    // A receive error closes the connection instead.
    void readBody(std::size_t expected, std::string accumulated, std::function<void(std::string)> completion);

    // Closes the connection whatever it is doing.
    void close();

private:
    void readHead();
    void readBodyChunk();
    void armIdleTimer();
    void disarmIdleTimer();
    void finishAnswer();
    void drainThenClose();
    void discardInput(std::shared_ptr<std::array<char, 16 * 1024>> sink);
    void closeNow();

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    LinkCompanionServer& server_;
    std::string remoteAddress_;
    std::string buffer_;
    // Request bytes the peer may still send that will never be read; closing
    // over unread input would reset the connection and could lose the answer.
    bool inputPending_ = false;
    bool closed_ = false;
    std::size_t bodyExpected_ = 0;
    std::function<void(std::string)> bodyCompletion_;
};

// An address as peers are reported: IPv4-mapped IPv6 addresses as the dotted quad.
std::string peerAddressText(const asio::ip::address& address);

}  // namespace corvane
