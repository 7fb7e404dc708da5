/*
 * Runs one companion TCP connection and derives the keys its peer is counted under. The head is
 * read in growing steps until CRLFCRLF, then handed to the server's dispatchRequest together with
 * any bytes read past it. Bodies come through readBody or receiveSome, and output goes through a
 * queue of shared pieces written in gathered writes. When the queue empties, afterSending_ picks
 * what follows: a graceful end with an input drain, a sent notification, or a stream close. Every
 * state change runs on the socket's executor. Only the atomics (deadline, eviction flags,
 * closedFlag_) are read from other threads, by the server's sweep and the registry.
 */
#include "core/companion/CompanionConnection.hpp"

#include <algorithm>
#include <array>

#include <asio/dispatch.hpp>
#include <asio/post.hpp>

#include "core/companion/CompanionHTTPResponse.hpp"
#include "core/companion/LinkCompanionServer.hpp"

namespace corvane {
namespace {

// A buffer past this size without a head end is answered with 431 instead of being read further.
constexpr std::size_t kHeadLimit = 64 * 1024;
// Most heads fit the first read, which stays small enough for the allocator's
// per-thread cache; longer heads are read in larger steps, never more than
// 32 KiB at a time.
constexpr std::size_t kFirstHeadRead = 960;
constexpr std::size_t kHeadReadSize = 32 * 1024;
// What is swallowed after an answer or read from a stream's peer is only counted.
constexpr std::size_t kDiscardReadSize = 960;
// Body reads never ask for more than this, nor more than what is still missing.
constexpr std::size_t kBodyReadSize = 64 * 1024;
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// How long, and how much, unread request input is swallowed after an answer before closing.
constexpr auto kDrainTime = std::chrono::seconds(2);
// Once more than 8 MiB have been swallowed after an answer, the connection closes even before
// kDrainTime runs out.
constexpr std::size_t kDrainLimit = 8 * 1024 * 1024;
// Pieces handed to one gathered write.
constexpr std::size_t kPiecesPerWrite = 16;

}  // namespace

// An IPv4 peer reaching a dual-stack socket shows up as ::ffff:a.b.c.d, and is reported here as
// a.b.c.d.
std::string peerAddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

std::string peerAddressKey(const asio::ip::address& address) {
    if (address.is_v4() || address.to_v6().is_v4_mapped()) return peerAddressText(address);
    // One IPv6 host usually holds a whole /64: its addresses count as one peer.
    auto bytes = address.to_v6().to_bytes();
    // Zeroing the last 8 bytes keeps the /64 prefix, so 2001:db8:1:2:aa:bb:cc:dd becomes
    // "2001:db8:1:2::/64".
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::address_v6(bytes).to_string() + "/64";
}

std::string peerNetworkKey(const asio::ip::address& address) {
    // IPv6 peers already are grouped by /64 in peerAddressKey, so that key doubles as their
    // network key.
    if (!address.is_v4() && !address.to_v6().is_v4_mapped()) return peerAddressKey(address);
    const auto v4 = address.is_v4() ? address.to_v4() : asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    auto bytes = v4.to_bytes();
    bytes[3] = 0;
    return asio::ip::address_v4(bytes).to_string() + "/24";
}

CompanionConnection::CompanionConnection(asio::ip::tcp::socket socket, LinkCompanionServer& server,
                                         std::string addressKey, std::string networkKey)
    : socket_(std::move(socket)),
      server_(server),
      addressKey_(std::move(addressKey)),
      networkKey_(std::move(networkKey)),
      acceptedAt_(server_.now()) {}

// The registry drops the connection and its address and network counts only here, when the last
// shared_ptr goes.
CompanionConnection::~CompanionConnection() { server_.connectionEnded(this); }

const std::string& CompanionConnection::remoteAddress() {
    if (!remoteAddress_) {
        std::error_code ec;
        const auto endpoint = socket_.remote_endpoint(ec);
        // The result is cached, so a socket that later fails keeps the first answer, and a failure
        // stores "LAN" for good.
        remoteAddress_ = ec ? "LAN" : peerAddressText(endpoint.address());
    }
    return *remoteAddress_;
}

void CompanionConnection::setDeadline(std::optional<Clock::duration> fromNow) {
    if (fromNow) {
        setDeadlineAt(server_.now() + *fromNow);
    } else {
        // A stored 0 means no deadline, which isOverdue treats as never overdue.
        deadline_.store(0, std::memory_order_relaxed);
    }
}

void CompanionConnection::setDeadlineAt(Clock::time_point when) {
    deadline_.store(when.time_since_epoch().count(), std::memory_order_relaxed);
}

bool CompanionConnection::isOverdue(Clock::time_point now) const {
    const auto deadline = deadline_.load(std::memory_order_relaxed);
    return deadline != 0 && now.time_since_epoch().count() > deadline;
}

void CompanionConnection::start() { readHead(); }

void CompanionConnection::readHead() {
    // Each byte restarts the idle wait, but the whole head must arrive within
    // its own time, so that trickling peers cannot hold a connection forever.
    const auto& options = server_.options_;
    // If headTimeout were 10 s and idleTimeout 5 s, a read started 8 s after accept would get a
    // deadline 10 s after accept, not 13 s.
    setDeadlineAt(std::min(server_.now() + options.idleTimeout, acceptedAt_ + options.headTimeout));
    const std::size_t held = buffer_.size();
    // The buffer is grown ahead of the read and shrunk back to what arrived in the handler.
    const std::size_t wanted = held == 0 ? kFirstHeadRead : kHeadReadSize;
    buffer_.resize(held + wanted);
    socket_.async_read_some(asio::buffer(buffer_.data() + held, wanted),
                            [self = shared_from_this(), held](std::error_code ec, std::size_t received) {
        auto& buffer = self->buffer_;
        buffer.resize(held + received);
        if (ec || self->closed_) {
            // Receive error or the peer finished before its head did: no answer.
            self->closeNow();
            return;
        }
        // The terminator can straddle old and new bytes, so the search starts 3 bytes before the
        // new data: with 960 held it starts at 957.
        const auto searchFrom = held >= kHeadEnd.size() - 1 ? held - (kHeadEnd.size() - 1) : 0;
        const auto end = std::string_view(buffer).find(kHeadEnd, searchFrom);
        if (end == std::string_view::npos) {
            // This is checked only after a read, so the buffer may exceed kHeadLimit by up to one
            // read before the 431 goes out.
            if (buffer.size() > kHeadLimit) {
                self->awaitingHead_ = false;
                self->setDeadline(std::nullopt);
                self->sendAndClose(CompanionHTTPResponse::frameError("431 Request Header Fields Too Large",
                                                                     "Header too large"));
                return;
            }
            self->readHead();
            return;
        }
        self->awaitingHead_ = false;
        self->setDeadline(std::nullopt);
        // Bytes after CRLFCRLF already belong to the body and go to the server as its start.
        std::string initialBody = buffer.substr(end + kHeadEnd.size());
        buffer.resize(end);
        const std::string head = std::move(buffer);
        // A moved-from string is only valid, not empty, so the clear makes later reads start from
        // nothing.
        buffer.clear();
        self->server_.dispatchRequest(head, std::move(initialBody), self);
    });
}

void CompanionConnection::readBody(std::size_t expected, std::string accumulated,
                                   std::function<void(std::string)> completion) {
    // Dispatched so that buffer_ and the body state are touched only on the connection's loop,
    // whatever thread calls.
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), expected, accumulated = std::move(accumulated),
                                            completion = std::move(completion)]() mutable {
        // Closed meanwhile (evicted, say): keeping the completion would hold this connection forever.
        if (self->closed_) return;
        self->buffer_ = std::move(accumulated);
        self->bodyExpected_ = expected;
        self->bodyCompletion_ = std::move(completion);
        self->setDeadline(self->server_.options_.idleTimeout);
        self->readBodyChunk();
    });
}

void CompanionConnection::readBodyChunk() {
    // An accumulated start that already covers the body completes without reading. Surplus is cut,
    // so with 100 expected and 130 held the completion gets 100 bytes.
    if (buffer_.size() >= bodyExpected_) {
        setDeadline(std::nullopt);
        buffer_.resize(bodyExpected_);
        auto completion = std::move(bodyCompletion_);
        completion(std::move(buffer_));
        return;
    }
    const std::size_t held = buffer_.size();
    // With 200 KiB still missing, this reads 64 KiB and loops through the handler until done.
    const std::size_t wanted = std::min(bodyExpected_ - held, kBodyReadSize);
    buffer_.resize(held + wanted);
    socket_.async_read_some(asio::buffer(buffer_.data() + held, wanted),
                            [self = shared_from_this(), held](std::error_code ec, std::size_t received) {
        self->buffer_.resize(held + received);
        // After closeNow the completion is already gone, so nothing is called.
        if (self->closed_) return;
        if (ec == asio::error::eof) {
            // The peer finished early: the handler gets what arrived.
            self->bodyExpected_ = self->buffer_.size();
        } else if (ec) {
            self->closeNow();
            return;
        } else {
            self->setDeadline(self->server_.options_.idleTimeout);
        }
        self->readBodyChunk();
    });
}

void CompanionConnection::receiveSome(std::size_t maxBytes,
                                      std::function<void(Received, std::string_view)> onReceived) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), maxBytes,
                                            onReceived = std::move(onReceived)]() mutable {
        if (self->closed_) {
            onReceived(Received::failed, {});
            return;
        }
        // The view handed to onReceived points into buffer_, which the next receive reuses, hence
        // its one-call lifetime.
        self->buffer_.resize(maxBytes);
        self->setDeadline(self->server_.options_.idleTimeout);
        self->socket_.async_read_some(asio::buffer(self->buffer_), [self, onReceived = std::move(onReceived)](
                                                                       std::error_code ec, std::size_t received) {
            self->setDeadline(std::nullopt);
            if (self->closed_) {
                onReceived(Received::failed, {});
            } else if (ec == asio::error::eof) {
                onReceived(Received::peerFinished, {});
            } else if (ec) {
                // The connection is closed before reporting, so every failed report in this
                // function finds it closed.
                self->closeNow();
                onReceived(Received::failed, {});
            } else {
                onReceived(Received::bytes, std::string_view(self->buffer_.data(), received));
            }
        });
    });
}

// ---- sending --------------------------------------------------------------------------

void CompanionConnection::sendAndClose(std::string bytes) {
    sendPiecesAndClose({std::make_shared<const std::string>(std::move(bytes))});
}

void CompanionConnection::sendPiecesAndClose(std::vector<Bytes> pieces) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), pieces = std::move(pieces)]() mutable {
        // Answers queued after the connection closed are dropped without a word.
        if (self->closed_) return;
        for (auto& piece : pieces) self->enqueue(std::move(piece));
        self->afterSending_ = AfterSending::finishAnswer;
        // When a write is in flight, its handler's writeQueued picks up the new pieces, so a
        // second writer is never started.
        if (!self->writing_) self->writeQueued();
    });
}

void CompanionConnection::sendPiece(Bytes bytes, std::function<void()> whenSent) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), bytes = std::move(bytes),
                                            whenSent = std::move(whenSent)]() mutable {
        if (self->closed_) return;
        self->enqueue(std::move(bytes));
        // whenSent runs when the whole queue has drained, not just this piece.
        self->whenSent_ = std::move(whenSent);
        self->afterSending_ = AfterSending::notify;
        if (!self->writing_) self->writeQueued();
    });
}

void CompanionConnection::enqueue(Bytes bytes) {
    // Empty pieces never enter the queue, so each queued piece has bytes a write can advance past.
    if (bytes->empty()) return;
    queuedBytes_ += bytes->size();
    sendQueue_.push_back(std::move(bytes));
}

void CompanionConnection::writeQueued() {
    if (sendQueue_.empty()) {
        writing_ = false;
        setDeadline(std::nullopt);
        // The deadline is cleared before the action runs, so finishAnswer or a caller can set a
        // new one.
        queueDrained();
        return;
    }
    writing_ = true;
    // Everything queued goes out in gathered writes; the pieces stay alive in the handler.
    std::vector<asio::const_buffer> buffers;
    std::vector<Bytes> held;
    // At most 16 pieces per write; the rest go out in later rounds through the handler.
    const std::size_t count = std::min(sendQueue_.size(), kPiecesPerWrite);
    buffers.reserve(count);
    held.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Only the front piece can be partly sent, so only its buffer is offset by frontSent_.
        buffers.push_back(asio::buffer(*sendQueue_[i]) + (i == 0 ? frontSent_ : 0));
        held.push_back(sendQueue_[i]);
    }
    // A peer that accepts no byte for this long is gone or stalling us.
    setDeadline(server_.options_.sendStallTimeout);
    socket_.async_write_some(buffers, [self = shared_from_this(), held = std::move(held)](std::error_code ec,
                                                                                          std::size_t written) {
        if (ec || self->closed_) {
            self->sendFailed();
            return;
        }
        // With queued pieces of 10 and 20 bytes, frontSent_ 4 and 15 written: the 6 left of the
        // first are popped, and frontSent_ becomes 9.
        self->queuedBytes_ -= written;
        while (written > 0) {
            const std::size_t left = self->sendQueue_.front()->size() - self->frontSent_;
            if (written < left) {
                self->frontSent_ += written;
                break;
            }
            written -= left;
            self->frontSent_ = 0;
            self->sendQueue_.pop_front();
        }
        self->writeQueued();
    });
}

void CompanionConnection::queueDrained() {
    // Resetting to nothing makes each action fire once; later drains of a stream fall to the
    // nothing case and report onStreamDrained_.
    switch (std::exchange(afterSending_, AfterSending::nothing)) {
    case AfterSending::finishAnswer:
        finishAnswer();
        return;
    case AfterSending::notify:
        if (auto whenSent = std::move(whenSent_)) {
            // A moved-from std::function is only valid, so it is emptied explicitly before the
            // call, which may queue again.
            whenSent_ = nullptr;
            whenSent();
        }
        return;
    case AfterSending::close:
        endStream();
        return;
    case AfterSending::nothing:
        if (onStreamDrained_) onStreamDrained_();
        return;
    }
}

void CompanionConnection::sendFailed() {
    // Streams end through endStream, so their onEnd still runs after a failed send.
    if (isStream_) {
        endStream();
        return;
    }
    closeNow();
}

void CompanionConnection::finishAnswer() {
    if (closed_) return;
    // Say we are done, then swallow what the peer still sends for a while.
    std::error_code ec;
    // Shutting only the send side tells the peer the answer is complete while input can still be
    // read; an error here is ignored.
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    setDeadline(kDrainTime);
    discarded_ = 0;
    // Until the peer sends another byte, this connection is a cheap eviction victim.
    answeredAndIdle_ = true;
    discardInput();
}

void CompanionConnection::discardInput() {
    buffer_.resize(kDiscardReadSize);
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](std::error_code ec, std::size_t got) {
        self->discarded_ += got;
        // One byte clears the flag for good, since nothing in the drain sets it again.
        if (got > 0) self->answeredAndIdle_ = false;
        // End of input, any error, closing or more than kDrainLimit swallowed all end the drain.
        if (ec || self->closed_ || self->discarded_ > kDrainLimit) {
            self->closeNow();
            return;
        }
        self->discardInput();
    });
}

// ---- streams --------------------------------------------------------------------------

void CompanionConnection::beginStream(std::string head, std::size_t queueLimit, std::function<void()> onEnd,
                                      std::function<void()> onDrained) {
    // Runs without dispatch, so the caller must already be on the loop, as the header requires.
    isStream_ = true;
    streamQueueLimit_ = queueLimit;
    onStreamEnd_ = std::move(onEnd);
    onStreamDrained_ = std::move(onDrained);
    enqueue(std::make_shared<const std::string>(std::move(head)));
    writeQueued();
    watchStreamPeer();
}

void CompanionConnection::sendStreamBytes(Bytes bytes) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
        if (self->closed_) {
            self->endStream();
            return;
        }
        self->enqueue(std::move(bytes));
        // A client that stops reading must not make the server hoard its events.
        if (self->queuedBytes_ > self->streamQueueLimit_) {
            self->endStream();
            return;
        }
        if (!self->writing_) self->writeQueued();
    });
}

void CompanionConnection::closeStreamAfterSending(Clock::time_point deadline) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), deadline] {
        if (self->closed_) return;
        // Nothing left in flight: the stream ends right away instead of waiting for a drain that
        // never comes.
        if (!self->writing_) {
            self->endStream();
            return;
        }
        self->afterSending_ = AfterSending::close;
        self->onStreamDrained_ = nullptr;
        self->setDeadlineAt(deadline);
    });
}

void CompanionConnection::watchStreamPeer() {
    // Nothing is expected from a stream's peer; its end (or an error) ends the stream at once.
    buffer_.resize(kDiscardReadSize);
    // Incoming bytes are thrown away; only the peer's end or an error is acted on.
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](std::error_code ec, std::size_t) {
        if (ec || self->closed_) {
            self->endStream();
            return;
        }
        self->watchStreamPeer();
    });
}

void CompanionConnection::endStream() {
    // Closing first makes closed_ true before onEnd, so callbacks that send on the stream are
    // ignored.
    closeNow();
    sendQueue_.clear();
    queuedBytes_ = 0;
    onStreamDrained_ = nullptr;
    // onEnd is moved out and emptied before the call, so it runs at most once even if endStream is
    // entered again.
    if (auto onEnd = std::move(onStreamEnd_)) {
        onStreamEnd_ = nullptr;
        onEnd();
    }
}

void CompanionConnection::closeWithoutAnswer() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void CompanionConnection::close() {
    // Posted, not dispatched, so closeNow never runs inside the caller's own call, even on the
    // loop; the registry's sweep and admit call this.
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void CompanionConnection::closeNow() {
    // Repeat calls do nothing, so every path may close without checking first.
    if (closed_) return;
    closed_ = true;
    closedFlag_.store(true, std::memory_order_relaxed);
    awaitingHead_ = false;
    answeredAndIdle_ = false;
    setDeadline(std::nullopt);
    // The completions hold the request, and with it this connection.
    bodyCompletion_ = nullptr;
    whenSent_ = nullptr;
    std::error_code ec;
    // Closing the socket makes pending reads and writes complete with an error; their handlers
    // then see closed_ and stop.
    socket_.close(ec);
}

}  // namespace corvane
