#include "core/companion/CompanionConnection.hpp"

#include <algorithm>
#include <vector>

#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "core/companion/CompanionHTTPResponse.hpp"
#include "core/companion/LinkCompanionServer.hpp"

namespace corvane {
namespace {

constexpr std::size_t kHeadLimit = 64 * 1024;
// Most heads fit the first read, which stays small enough for the allocator's
// per-thread cache; longer heads are read in larger steps, never more than
// 32 KiB at a time.
constexpr std::size_t kFirstHeadRead = 960;
constexpr std::size_t kHeadReadSize = 32 * 1024;
// What is swallowed after an answer or read from a stream's peer is only counted.
constexpr std::size_t kDiscardReadSize = 960;
constexpr std::size_t kBodyReadSize = 64 * 1024;
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// How long unread request bytes are swallowed after an answer before closing.
constexpr auto kDrainTime = std::chrono::seconds(2);

}  // namespace

std::string peerAddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

CompanionConnection::CompanionConnection(asio::ip::tcp::socket socket, LinkCompanionServer& server)
    : socket_(std::move(socket)), server_(server) {}

CompanionConnection::~CompanionConnection() { server_.connectionEnded(this); }

const std::string& CompanionConnection::remoteAddress() {
    if (!remoteAddress_) {
        std::error_code ec;
        const auto endpoint = socket_.remote_endpoint(ec);
        remoteAddress_ = ec ? "LAN" : peerAddressText(endpoint.address());
    }
    return *remoteAddress_;
}

void CompanionConnection::setDeadline(std::optional<Clock::duration> fromNow) {
    deadline_.store(fromNow ? (Clock::now() + *fromNow).time_since_epoch().count() : 0, std::memory_order_relaxed);
}

bool CompanionConnection::isOverdue(Clock::time_point now) const {
    const auto deadline = deadline_.load(std::memory_order_relaxed);
    return deadline != 0 && now.time_since_epoch().count() > deadline;
}

void CompanionConnection::start() {
    setDeadline(server_.options_.idleTimeout);
    readHead();
}

void CompanionConnection::readHead() {
    const std::size_t held = buffer_.size();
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
        const auto searchFrom = held >= kHeadEnd.size() - 1 ? held - (kHeadEnd.size() - 1) : 0;
        const auto end = std::string_view(buffer).find(kHeadEnd, searchFrom);
        if (end == std::string_view::npos) {
            if (buffer.size() > kHeadLimit) {
                self->headTooLarge_ = true;
                self->sendAndClose(CompanionHTTPResponse::frameError("431 Request Header Fields Too Large",
                                                                     "Header too large"));
                return;
            }
            self->setDeadline(self->server_.options_.idleTimeout);
            self->readHead();
            return;
        }
        self->setDeadline(std::nullopt);
        std::string initialBody = buffer.substr(end + kHeadEnd.size());
        buffer.resize(end);
        const std::string head = std::move(buffer);
        buffer.clear();
        self->server_.dispatchRequest(head, std::move(initialBody), self);
    });
}

void CompanionConnection::readBody(std::size_t expected, std::string accumulated,
                                   std::function<void(std::string)> completion) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), expected, accumulated = std::move(accumulated),
                                            completion = std::move(completion)]() mutable {
        self->buffer_ = std::move(accumulated);
        self->bodyExpected_ = expected;
        self->bodyCompletion_ = std::move(completion);
        self->setDeadline(self->server_.options_.idleTimeout);
        self->readBodyChunk();
    });
}

void CompanionConnection::readBodyChunk() {
    if (buffer_.size() >= bodyExpected_) {
        setDeadline(std::nullopt);
        buffer_.resize(bodyExpected_);
        auto completion = std::move(bodyCompletion_);
        completion(std::move(buffer_));
        return;
    }
    const std::size_t held = buffer_.size();
    const std::size_t wanted = std::min(bodyExpected_ - held, kBodyReadSize);
    buffer_.resize(held + wanted);
    socket_.async_read_some(asio::buffer(buffer_.data() + held, wanted),
                            [self = shared_from_this(), held](std::error_code ec, std::size_t received) {
        self->buffer_.resize(held + received);
        self->unreadBodyBytes_ -= std::min(self->unreadBodyBytes_, received);
        if (self->closed_) return;
        if (ec == asio::error::eof) {
            // The peer finished early: the handler gets what arrived.
            self->unreadBodyBytes_ = 0;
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

void CompanionConnection::sendAndClose(std::string bytes) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
        if (self->closed_) return;
        auto owned = std::make_shared<std::string>(std::move(bytes));
        asio::async_write(self->socket_, asio::buffer(*owned), [self, owned](std::error_code ec, std::size_t) {
            if (ec) {
                self->closeNow();
                return;
            }
            self->finishAnswer();
        });
    });
}

void CompanionConnection::expectBodyBytes(std::size_t count) { unreadBodyBytes_ = count; }

void CompanionConnection::finishAnswer() {
    if (unreadBodyBytes_ == 0 && !headTooLarge_) {
        closeNow();
        return;
    }
    // Say we are done, then swallow what the peer still sends for a while.
    std::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    setDeadline(kDrainTime);
    discardInput();
}

void CompanionConnection::discardInput() {
    buffer_.resize(kDiscardReadSize);
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](std::error_code ec, std::size_t) {
        if (ec || self->closed_) {
            self->closeNow();
            return;
        }
        self->discardInput();
    });
}

void CompanionConnection::beginStream(std::string head, std::size_t queueLimit, std::function<void()> onEnd,
                                      std::function<void()> onDrained) {
    streamQueueLimit_ = queueLimit;
    onStreamEnd_ = std::move(onEnd);
    onStreamDrained_ = std::move(onDrained);
    streamQueuedBytes_ = head.size();
    streamQueue_.push_back(std::make_shared<const std::string>(std::move(head)));
    streamWriting_ = true;
    writeNextStreamBytes();
    watchStreamPeer();
}

void CompanionConnection::sendStreamBytes(std::shared_ptr<const std::string> bytes) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
        if (self->closed_) {
            self->endStream();
            return;
        }
        self->streamQueuedBytes_ += bytes->size();
        self->streamQueue_.push_back(std::move(bytes));
        // A client that stops reading must not make the server hoard its events.
        if (self->streamQueuedBytes_ > self->streamQueueLimit_) {
            self->endStream();
            return;
        }
        if (!self->streamWriting_) {
            self->streamWriting_ = true;
            self->writeNextStreamBytes();
        }
    });
}

void CompanionConnection::writeNextStreamBytes() {
    if (streamQueue_.empty()) {
        streamWriting_ = false;
        if (onStreamDrained_) onStreamDrained_();
        return;
    }
    // Everything queued goes out in one gathered write.
    auto batch = std::make_shared<std::vector<std::shared_ptr<const std::string>>>(streamQueue_.begin(), streamQueue_.end());
    streamQueue_.clear();
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(batch->size());
    for (const auto& bytes : *batch) buffers.push_back(asio::buffer(*bytes));
    asio::async_write(socket_, buffers, [self = shared_from_this(), batch](std::error_code ec, std::size_t written) {
        if (ec || self->closed_) {
            self->endStream();
            return;
        }
        self->streamQueuedBytes_ -= written;
        self->writeNextStreamBytes();
    });
}

void CompanionConnection::watchStreamPeer() {
    // Nothing is expected from a stream's peer; its end (or an error) ends the stream at once.
    buffer_.resize(kDiscardReadSize);
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](std::error_code ec, std::size_t) {
        if (ec || self->closed_) {
            self->endStream();
            return;
        }
        self->watchStreamPeer();
    });
}

void CompanionConnection::endStream() {
    closeNow();
    streamQueue_.clear();
    streamQueuedBytes_ = 0;
    onStreamDrained_ = nullptr;
    if (auto onEnd = std::move(onStreamEnd_)) {
        onStreamEnd_ = nullptr;
        onEnd();
    }
}

void CompanionConnection::closeWithoutAnswer() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void CompanionConnection::close() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void CompanionConnection::closeNow() {
    if (closed_) return;
    closed_ = true;
    setDeadline(std::nullopt);
    // The completion holds the request, and with it this connection.
    bodyCompletion_ = nullptr;
    std::error_code ec;
    socket_.close(ec);
}

}  // namespace corvane
