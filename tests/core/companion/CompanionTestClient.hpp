#pragma once

// A blocking loopback HTTP client for the socket tests: raw bytes in, the
// parsed answer out, every wait bounded. Header-only, so that the tests of
// the command line can use it too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Text.hpp"

namespace corvane::testing {

struct RawAnswer {
    std::string status;                          // "200 OK"; empty when nothing came
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string bytes;                           // everything received
    bool closed = false;                         // the server closed (EOF or reset) within the wait
    bool reset = false;                          // the server reset the connection instead of ending it
};

// One TCP connection to 127.0.0.1.
class TestConnection {
public:
    // `sourceAddress` picks another loopback address (127.0.0.2 ...) to appear as another peer.
    explicit TestConnection(std::uint16_t port, const char* sourceAddress = nullptr);
    ~TestConnection();
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    bool isConnected() const { return fd_ >= 0; }
    // False when the server has already closed or reset the connection.
    bool send(std::string_view bytes);
    void shutdownSending();
    // Aborts the connection: the server sees a reset instead of an end.
    void resetNow();
    // Reads until `total` bytes have arrived, the server closes, or `timeout` passes.
    std::string receive(std::size_t total, std::chrono::milliseconds timeout);
    // Reads until the server closes or `timeout` passes.
    RawAnswer receiveAll(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads until `needle` has arrived; returns what came up to and including it
    // (everything read when it did not come).
    std::string receiveUntil(std::string_view needle, std::chrono::milliseconds timeout);
    // Whether the server closed the connection within `timeout` (reading and discarding).
    bool waitForClose(std::chrono::milliseconds timeout);

private:
    bool readChunk(std::chrono::steady_clock::time_point deadline);
    std::string take(std::size_t count);

    int fd_ = -1;
    std::string pending_;
    bool closed_ = false;
    bool reset_ = false;
};

inline RawAnswer parseAnswer(std::string bytes, bool closed);


inline TestConnection::TestConnection(std::uint16_t port, const char* sourceAddress) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (sourceAddress) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, sourceAddress, &source.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

inline TestConnection::~TestConnection() {
    if (fd_ >= 0) ::close(fd_);
}

inline bool TestConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

inline void TestConnection::shutdownSending() { ::shutdown(fd_, SHUT_WR); }

inline void TestConnection::resetNow() {
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    fd_ = -1;
}

inline bool TestConnection::readChunk(std::chrono::steady_clock::time_point deadline) {
    while (!closed_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[16384];
        const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            closed_ = true;
            reset_ = got < 0 && errno == ECONNRESET;
            return false;
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
    return false;
}

inline std::string TestConnection::take(std::size_t count) {
    std::string out = pending_.substr(0, count);
    pending_.erase(0, out.size());
    return out;
}

inline std::string TestConnection::receive(std::size_t total, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending_.size() < total && readChunk(deadline)) {
    }
    return take(total);
}

inline RawAnswer TestConnection::receiveAll(std::chrono::milliseconds timeout) {
    std::string bytes = receive(std::string::npos, timeout);
    auto answer = parseAnswer(std::move(bytes), closed_);
    answer.reset = reset_;
    return answer;
}

inline std::string TestConnection::receiveUntil(std::string_view needle, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending_.find(needle) == std::string::npos && readChunk(deadline)) {
    }
    const auto at = pending_.find(needle);
    return take(at == std::string::npos ? pending_.size() : at + needle.size());
}

inline bool TestConnection::waitForClose(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readChunk(deadline)) pending_.clear();
    return closed_;
}

inline RawAnswer parseAnswer(std::string bytes, bool closed) {
    RawAnswer answer;
    answer.closed = closed;
    answer.bytes = bytes;
    const auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) return answer;
    const auto lines = text::split(std::string_view(bytes).substr(0, headEnd), '\n', false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (i == 0) {
            if (line.starts_with("HTTP/1.1 ")) answer.status = std::string(line.substr(9));
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        answer.headers[text::asciiLower(line.substr(0, colon))] = std::string(text::trimBlanks(line.substr(colon + 1)));
    }
    answer.body = bytes.substr(headEnd + 4);
    return answer;
}

// Sends one request and returns the whole answer.
inline RawAnswer roundTrip(std::uint16_t port, std::string_view requestBytes, const char* sourceAddress = nullptr) {
    TestConnection connection(port, sourceAddress);
    if (!connection.isConnected()) return {};
    connection.send(requestBytes);
    return connection.receiveAll();
}

// A GET with optional extra header lines ("Name: value\r\n" each).
inline RawAnswer get(std::uint16_t port, std::string_view target, std::string_view extraHeaders = {}) {
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    request += extraHeaders;
    request += "\r\n";
    return roundTrip(port, request);
}

}  // namespace corvane::testing
