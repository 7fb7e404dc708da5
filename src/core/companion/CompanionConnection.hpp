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
#include <string_view>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "core/companion/CompanionConnectionRegistry.hpp"

namespace corvane {

class LinkCompanionServer;

// One TCP connection of the companion server carrying one request: reads the
// head, hands it to the server, reads a body on request, and sends one
// answer or a stream. Every operation runs on the connection's event loop;
// the public calls are safe from any thread unless noted.
//
// While the connection waits for request bytes, waits for the peer to accept
// sent bytes, or drains input after an answer, it carries a deadline; the
// server's sweep closes it once the deadline has passed, so no connection
// needs a timer of its own.
class CompanionConnection : public CompanionConnectionRegistry::Member,
                            public std::enable_shared_from_this<CompanionConnection> {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::shared_ptr<const std::string>;

    // `addressKey` groups the peer for the per-address limit, `networkKey` with its
    // network for the per-network limit.
    CompanionConnection(asio::ip::tcp::socket socket, LinkCompanionServer& server, std::string addressKey,
                        std::string networkKey);
    ~CompanionConnection() override;
    CompanionConnection(const CompanionConnection&) = delete;
    CompanionConnection& operator=(const CompanionConnection&) = delete;

    // Starts reading the request head. Called once, by the acceptor, before
    // anything else can reach the connection (possibly from another loop).
    void start();

    // The peer's address as text; an IPv4 peer on the dual-stack socket as a
    // dotted quad; "LAN" when the system cannot tell. On the connection's loop only.
    const std::string& remoteAddress();
    const std::string& addressKey() const override { return addressKey_; }
    const std::string& networkKey() const override { return networkKey_; }
    Clock::time_point acceptedAt() const override { return acceptedAt_; }
    // Whether dropping the connection costs nobody anything: its head is still
    // incomplete, or its answer went out and the peer has sent nothing since
    // (closing then loses nothing, as no unread input turns the end into a reset).
    bool isCheapToEvict() const override { return awaitingHead_.load() || answeredAndIdle_.load(); }
    // Claims the connection for eviction; false when another claim came first.
    bool claimForEviction() override { return !evictionClaimed_.exchange(true); }
    bool isClaimedForEviction() const override { return evictionClaimed_.load(); }

    // Sends one complete answer, then ends the connection gracefully: the
    // sending side is shut, and what the peer still sends is swallowed for a
    // while (bounded) before closing, since closing over unread input resets
    // the connection and the peer could lose the answer.
    void sendAndClose(std::string bytes);
    // The same for an answer made of shared pieces, sent without copying them.
    void sendPiecesAndClose(std::vector<Bytes> pieces);
    void closeWithoutAnswer();

    // Reads until `expected` bytes are held (counting `accumulated`) or the peer
    // stops sending, then calls `completion` with at most `expected` bytes.
    // A receive error closes the connection instead.
    void readBody(std::size_t expected, std::string accumulated, std::function<void(std::string)> completion);

    // What one receive brought: bytes, the peer's end of sending, or a failure
    // (which has closed the connection).
    enum class Received { bytes, peerFinished, failed };
    // Receives at most `maxBytes` once and calls `onReceived` on the loop; the
    // view is valid during the call only. For bodies handled piece by piece.
    void receiveSome(std::size_t maxBytes, std::function<void(Received, std::string_view)> onReceived);

    // Sends `bytes` and calls `whenSent` on the loop once the peer has taken
    // them all; a failed send closes the connection and drops `whenSent`.
    void sendPiece(Bytes bytes, std::function<void()> whenSent);
    // Ends an answer sent in pieces as `sendAndClose` ends its answer.
    void finishAnswer();

    // Turns the connection into a stream that stays open until it ends: `head`
    // goes out before anything sent later. On the connection's loop only (from
    // dispatch), so that sends queued by other threads run after it. `onEnd` runs once, on the loop, when a send fails, the peer
    // goes away, or more than `queueLimit` bytes wait to be sent. `onDrained`, when given, runs on the
    // loop each time everything queued so far has been written, the head included.
    void beginStream(std::string head, std::size_t queueLimit, std::function<void()> onEnd,
                     std::function<void()> onDrained = {});
    // Queues bytes on a stream.
    void sendStreamBytes(Bytes bytes);
    // Sends what a stream still has queued, then closes it; the sweep closes it
    // at `deadline` if the peer does not take the bytes by then.
    void closeStreamAfterSending(Clock::time_point deadline);

    // Closes the connection whatever it is doing.
    void close() override;
    bool isClosed() const override { return closedFlag_.load(std::memory_order_relaxed); }

    // Whether the connection has waited past its deadline.
    bool isOverdue(Clock::time_point now) const override;

private:
    void readHead();
    void readBodyChunk();
    void setDeadline(std::optional<Clock::duration> fromNow);
    void setDeadlineAt(Clock::time_point when);
    void enqueue(Bytes bytes);
    void writeQueued();
    void queueDrained();
    void sendFailed();
    void discardInput();
    void watchStreamPeer();
    void endStream();
    void closeNow();

    // What becomes of the connection once everything queued has been sent.
    enum class AfterSending { nothing, finishAnswer, notify, close };

    asio::ip::tcp::socket socket_;
    LinkCompanionServer& server_;
    const std::string addressKey_;
    const std::string networkKey_;
    const Clock::time_point acceptedAt_;
    std::atomic<bool> awaitingHead_{true};
    std::atomic<bool> answeredAndIdle_{false};
    std::atomic<bool> evictionClaimed_{false};
    std::optional<std::string> remoteAddress_;
    std::string buffer_;  // the head, then the body, as they arrive
    bool closed_ = false;
    std::atomic<bool> closedFlag_{false};  // `closed_` for other threads
    std::size_t bodyExpected_ = 0;
    std::function<void(std::string)> bodyCompletion_;
    std::size_t discarded_ = 0;
    std::atomic<Clock::rep> deadline_{0};  // 0: none

    // Bytes waiting to be sent, front first; `frontSent_` bytes of the front are gone.
    std::deque<Bytes> sendQueue_;
    std::size_t frontSent_ = 0;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    AfterSending afterSending_ = AfterSending::nothing;
    std::function<void()> whenSent_;

    bool isStream_ = false;
    std::size_t streamQueueLimit_ = 0;
    std::function<void()> onStreamEnd_;
    std::function<void()> onStreamDrained_;
};

// An address as peers are reported: IPv4-mapped IPv6 addresses as the dotted quad.
std::string peerAddressText(const asio::ip::address& address);
// The group an address counts in for the per-address limits: an IPv4 address
// alone, an IPv6 address with the rest of its /64 network (one host may hold it all).
std::string peerAddressKey(const asio::ip::address& address);
// The network an address counts in for the per-network connection limit: an
// IPv4 /24, an IPv6 /64.
std::string peerNetworkKey(const asio::ip::address& address);

}  // namespace corvane
