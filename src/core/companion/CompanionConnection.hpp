#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/ip/tcp.hpp>

namespace corvane {

class LinkCompanionServer;

// One TCP connection of the companion server carrying one request: reads the
// head, hands it to the server, reads a JSON body on request, and sends one
// answer. Every operation runs on the connection's event loop; the public
// calls are safe from any thread unless noted.
//
// While the connection waits for request bytes (or drains them after an
// answer) it carries a deadline; the server's sweep closes it once the
// deadline has passed, so no connection needs a timer of its own.
class CompanionConnection : public std::enable_shared_from_this<CompanionConnection> {
public:
    using Clock = std::chrono::steady_clock;

    CompanionConnection(asio::ip::tcp::socket socket, LinkCompanionServer& server);
    ~CompanionConnection();
    CompanionConnection(const CompanionConnection&) = delete;
    CompanionConnection& operator=(const CompanionConnection&) = delete;

    // Starts reading the request head. Called once, by the acceptor, before
    // anything else can reach the connection (possibly from another loop).
    void start();

    // The peer's address as text; an IPv4 peer on the dual-stack socket as a
    // dotted quad; "LAN" when the system cannot tell. On the connection's loop only.
    const std::string& remoteAddress();

    // Sends one complete answer, then closes.
    void sendAndClose(std::string bytes);
    void closeWithoutAnswer();

    // The request declared this many body bytes that have not arrived yet.
    // Unless read, they are swallowed after the answer: closing over unread
    // input would reset the connection, and the peer could lose the answer.
    void expectBodyBytes(std::size_t count);

    // Reads until `expected` bytes are held (counting `accumulated`) or the peer
    // stops sending, then calls `completion` with at most `expected` bytes.
    // A receive error closes the connection instead.
    void readBody(std::size_t expected, std::string accumulated, std::function<void(std::string)> completion);

    // Turns the connection into a stream that stays open until it ends: `head`
    // goes out before anything sent later. On the connection's loop only (from
    // dispatch), so that sends queued by other threads run after it. `onEnd` runs once, on the loop, when a send fails, the peer
    // goes away, or more than `queueLimit` bytes wait to be sent. `onDrained`, when given, runs on the
    // loop each time everything queued so far has been written, the head included.
    void beginStream(std::string head, std::size_t queueLimit, std::function<void()> onEnd,
                     std::function<void()> onDrained = {});
    // Queues bytes on a stream.
    void sendStreamBytes(std::shared_ptr<const std::string> bytes);

    // Closes the connection whatever it is doing.
    void close();

    // Whether the connection has waited past its deadline.
    bool isOverdue(Clock::time_point now) const;

private:
    void readHead();
    void readBodyChunk();
    void setDeadline(std::optional<Clock::duration> fromNow);
    void finishAnswer();
    void discardInput();
    void writeNextStreamBytes();
    void watchStreamPeer();
    void endStream();
    void closeNow();

    asio::ip::tcp::socket socket_;
    LinkCompanionServer& server_;
    std::optional<std::string> remoteAddress_;
    std::string buffer_;  // the head, then the body, as they arrive
    std::size_t unreadBodyBytes_ = 0;
    bool headTooLarge_ = false;
    bool closed_ = false;
    std::size_t bodyExpected_ = 0;
    std::function<void(std::string)> bodyCompletion_;
    std::atomic<Clock::rep> deadline_{0};  // 0: none

    std::deque<std::shared_ptr<const std::string>> streamQueue_;
    std::size_t streamQueuedBytes_ = 0;
    std::size_t streamQueueLimit_ = 0;
    bool streamWriting_ = false;
    std::function<void()> onStreamEnd_;
    std::function<void()> onStreamDrained_;
};

// An address as peers are reported: IPv4-mapped IPv6 addresses as the dotted quad.
std::string peerAddressText(const asio::ip::address& address);

}  // namespace corvane
