/*
 * Builds the raw bytes of a server-sent event stream: an answer head with no Content-Length that
 * leaves the connection open, after which events and keepalive comments are written one after
 * another.
 */
#include "core/companion/CompanionEventStream.hpp"

namespace corvane::CompanionEventStream {

std::string_view head() {
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/event-stream; charset=utf-8\r\n"
           "Cache-Control: no-cache, no-store\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Connection: keep-alive\r\n"
           "\r\n"
           ": connected\n\n";
}

std::string event(std::string_view name, std::string_view payloadJSON) {
    std::string text;
    // The 16 extra bytes cover the fixed text around name and payload: "event: " (7), "\ndata: "
    // (7) and the closing "\n\n" (2).
    text.reserve(name.size() + payloadJSON.size() + 16);
    text.append("event: ").append(name).append("\ndata: ").append(payloadJSON).append("\n\n");
    return text;
}

std::string_view keepalive() { return ": ping\n\n"; }

}  // namespace corvane::CompanionEventStream
