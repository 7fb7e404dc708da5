/*
 * Helpers for the live-sync socket tests. `post` builds a POST carrying the test PIN, with a
 * Content-Length taken from the body, and sends it through `roundTrip`. `clipboardEvent` builds
 * the exact event-stream frame a clipboard push is expected to produce. `Stream` opens a
 * long-lived events connection and consumes its head up front, so later reads see only events.
 * `jsonBody` parses without throwing, so a non-JSON body fails an expectation instead of aborting
 * the test.
 */
#pragma once

// Requests and event streams of the live-sync tests (event streams, clipboard, notifications).

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "CompanionTestClient.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {

// Carries the same PIN as the fixture's kPIN, so the stream is authorised when the server requires
// a PIN.
inline const std::string kStreamRequest = "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Corvane-Pin: 123456\r\n\r\n";

inline nlohmann::json jsonBody(const RawAnswer& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

inline RawAnswer post(std::uint16_t port, std::string_view path, std::string_view body, std::string_view extraHeaders = {}) {
    std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Corvane-Pin: 123456\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Extra headers follow Content-Length and must each end in \r\n, because only the single blank
    // line that ends the head is added after them.
    request += extraHeaders;
    request += "\r\n";
    request += body;
    return roundTrip(port, request);
}

inline std::string clipboardEvent(const std::string& text) {
    const nlohmann::json payload{{"text", text}, {"sha256", QuorChecksum::sha256Hex(text)}};
    return CompanionEventStream::event("clipboard", payload.dump());
}

// An event stream opened by a phone page; the head has been read.
class Stream {
public:
    explicit Stream(std::uint16_t port) : connection_(port) {
        connection_.send(kStreamRequest);
        // Reads exactly as many bytes as the expected head, leaving the first event unread; a
        // shorter string means the server closed or the five-second wait ran out.
        head_ = connection_.receive(CompanionEventStream::head().size(), std::chrono::seconds(5));
    }
    const std::string& head() const { return head_; }
    TestConnection& connection() { return connection_; }
    // Whether `bytes` arrive next within the wait.
    bool receives(const std::string& bytes, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        return connection_.receive(bytes.size(), wait) == bytes;
    }

private:
    TestConnection connection_;
    std::string head_;
};

}  // namespace corvane::testing
