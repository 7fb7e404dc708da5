#include "core/companion/CompanionConnection.hpp"

#include <algorithm>
#include <array>

#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "core/companion/CompanionHTTPResponse.hpp"
#include "core/companion/LinkCompanionServer.hpp"

namespace corvane {
namespace {

constexpr std::size_t kHeadReadSize = 32 * 1024;
constexpr std::size_t kHeadLimit = 64 * 1024;
constexpr std::size_t kBodyReadSize = 64 * 1024;
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// How long unread request bytes are drained after an answer before closing.
constexpr auto kDrainTime = std::chrono::seconds(2);

}  // namespace

std::string peerAddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

CompanionConnection::CompanionConnection(asio::ip::tcp::socket socket, LinkCompanionServer& server)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {
    std::error_code ec;
    const auto endpoint = socket_.remote_endpoint(ec);
    remoteAddress_ = ec ? "LAN" : peerAddressText(endpoint.address());
}

CompanionConnection::~CompanionConnection() { server_.connectionEnded(this); }

void CompanionConnection::start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
        self->armIdleTimer();
        self->readHead();
    });
}

void CompanionConnection::armIdleTimer() {
    timer_.expires_after(server_.options_.idleTimeout);
    timer_.async_wait([self = shared_from_this()](std::error_code ec) {
        // A re-armed timer completes its earlier wait as cancelled; only a real expiry counts.
        if (ec || self->timer_.expiry() > asio::steady_timer::clock_type::now()) return;
        self->closeNow();
    });
}

void CompanionConnection::disarmIdleTimer() { timer_.cancel(); }

void CompanionConnection::readHead() {
    const std::size_t held = buffer_.size();
    buffer_.resize(held + kHeadReadSize);
    socket_.async_read_some(asio::buffer(buffer_.data() + held, kHeadReadSize),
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
                self->inputPending_ = true;
                self->sendAndClose(CompanionHTTPResponse::frameError("431 Request Header Fields Too Large",
                                                                     "Header too large"));
                return;
            }
            self->armIdleTimer();
            self->readHead();
            return;
        }
        self->disarmIdleTimer();
        std::string initialBody = buffer.substr(end + kHeadEnd.size());
        buffer.resize(end);
        std::string head = std::move(buffer);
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
        self->inputPending_ = true;
        self->armIdleTimer();
        self->readBodyChunk();
    });
}

void CompanionConnection::readBodyChunk() {
    if (buffer_.size() >= bodyExpected_) {
        disarmIdleTimer();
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
        if (self->closed_) return;
        if (ec == asio::error::eof) {
            // The peer finished early: the handler gets what arrived.
            self->inputPending_ = false;
            self->bodyExpected_ = self->buffer_.size();
        } else if (ec) {
            self->closeNow();
            return;
        } else {
            self->armIdleTimer();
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

void CompanionConnection::finishAnswer() {
    std::error_code ec;
    if (!inputPending_ && socket_.available(ec) == 0) {
        closeNow();
        return;
    }
    drainThenClose();
}

void CompanionConnection::drainThenClose() {
    // Tell the peer we are done, then swallow what it still sends for a short
    // while so that the close does not turn into a reset that discards our answer.
    std::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    timer_.expires_after(kDrainTime);
    timer_.async_wait([self = shared_from_this()](std::error_code ec) {
        if (!ec) self->closeNow();
    });
    discardInput(std::make_shared<std::array<char, 16 * 1024>>());
}

void CompanionConnection::discardInput(std::shared_ptr<std::array<char, 16 * 1024>> sink) {
    socket_.async_read_some(asio::buffer(*sink), [self = shared_from_this(), sink](std::error_code ec, std::size_t) {
        if (ec || self->closed_) {
            self->closeNow();
            return;
        }
        self->discardInput(sink);
    });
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
    std::error_code ec;
    timer_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
}

}  // namespace corvane
