/*
 * Pins the exact bytes CompanionEventStream writes: the response head with its event-stream
 * headers and a connected comment, a named event as event and data lines ending in a blank line,
 * and the ping comment.
 */
#include <gtest/gtest.h>

#include "core/companion/CompanionEventStream.hpp"

namespace corvane {
namespace {

TEST(CompanionEventStream, BytesOnTheWire) {
    EXPECT_EQ(CompanionEventStream::head(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-cache, no-store\r\n"
              "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nConnection: keep-alive\r\n\r\n"
              ": connected\n\n");
    EXPECT_EQ(CompanionEventStream::event("shares", R"({"count":2})"), "event: shares\ndata: {\"count\":2}\n\n");
    EXPECT_EQ(CompanionEventStream::keepalive(), ": ping\n\n");
}

}  // namespace
}  // namespace corvane
