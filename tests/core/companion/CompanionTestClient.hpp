#pragma once

// A blocking loopback HTTP client for the socket tests: raw bytes in, the
// parsed answer out, every wait bounded.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

struct RawAnswer {
    std::string status;                          // "200 OK"; empty when nothing came
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string bytes;                           // everything received
    bool closed = false;                         // the server closed (EOF or reset) within the wait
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
};

RawAnswer parseAnswer(std::string bytes, bool closed);

// Sends one request and returns the whole answer.
RawAnswer roundTrip(std::uint16_t port, std::string_view requestBytes, const char* sourceAddress = nullptr);
// A GET with optional extra header lines ("Name: value\r\n" each).
RawAnswer get(std::uint16_t port, std::string_view target, std::string_view extraHeaders = {});

}  // namespace corvane::testing
