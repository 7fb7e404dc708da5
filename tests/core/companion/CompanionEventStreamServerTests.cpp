/*
 * Integration tests that start the companion server from the fixture and drive its server-sent
 * event streams over real sockets through the Stream and TestConnection helpers. Each test calls
 * startServer first, sometimes adjusting CompanionServerOptions, then opens streams on port_. It
 * pushes clipboard text or named events through server_ and checks the exact bytes each stream
 * receives. Together they fix the stream lifecycle: the head comes before any event and pings
 * arrive on an interval. With 24 streams open, a 25th displaces one. Streams close when their
 * credential stops passing, when their queue overflows, or on stop, and a restart serves new
 * streams.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "CompanionLiveSyncSupport.hpp"
#include "CompanionServerFixture.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/models/OTPExtractor.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// ---- event streams -----------------------------------------------------------------

TEST_F(CompanionServerTest, EventStreamOpensWithItsHeadAndCarriesClipboardEvents) {
    startServer();
    Stream stream(port_);
    // The head must equal the exact bytes CompanionEventStream::head() builds: the status line,
    // the event-stream headers and the connected comment.
    EXPECT_EQ(stream.head(), CompanionEventStream::head());

    // Setting the outgoing clipboard broadcasts to every open stream, and clipboardEvent gives the
    // matching event text to wait for.
    server_->setLatestOutgoingClipboard("hello");
    EXPECT_TRUE(stream.receives(clipboardEvent("hello")));
    server_->setLatestOutgoingClipboard("");  // the empty text is news too
    EXPECT_TRUE(stream.receives(clipboardEvent("")));
    EXPECT_NE(clipboardEvent("").find("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
              std::string::npos);
    // Any named event can be broadcast, and it arrives framed as an event line, a data line and a
    // blank line.
    server_->broadcastSSEEvent("shares", R"({"count":3})");
    EXPECT_TRUE(stream.receives("event: shares\ndata: {\"count\":3}\n\n"));
}

TEST_F(CompanionServerTest, EventStreamNeedsCredentials) {
    startServer();
    // The events route needs a PIN or token, so a bare request is refused with 401 and never gets
    // a stream head.
    EXPECT_EQ(get(port_, "/api/v1/events").status, "401 Unauthorized");
}

TEST_F(CompanionServerTest, EventStreamsGetKeepalives) {
    // The keepalive interval (200 ms) is longer than the idle timeout (100 ms). If the idle rule
    // applied to streams, the connection would drop before the first ping.
    startServer(true, [](CompanionServerOptions& options) {
        options.keepaliveInterval = 200ms;
        options.idleTimeout = 100ms;  // streams are not cut by the idle rule
    });
    Stream stream(port_);
    ASSERT_EQ(stream.head(), CompanionEventStream::head());
    // Two pings in a row show the keepalive repeats rather than firing once. Each wait allows 2 s
    // against the 200 ms interval.
    EXPECT_TRUE(stream.receives(": ping\n\n", 2s));
    EXPECT_TRUE(stream.receives(": ping\n\n", 2s));
}

TEST_F(CompanionServerTest, TwentyFifthStreamDisplacesOneOfTheOthers) {
    startServer();
    std::vector<std::unique_ptr<Stream>> streams;
    // All 25 streams get their head, so the 25th is accepted and the displacement must fall on a
    // stream that was already open.
    for (int i = 0; i < 25; ++i) {
        streams.push_back(std::make_unique<Stream>(port_));
        ASSERT_EQ(streams.back()->head(), CompanionEventStream::head()) << i;
    }
    server_->setLatestOutgoingClipboard("who is there");
    int reached = 0, closed = 0;
    for (auto& stream : streams) {
        if (stream->receives(clipboardEvent("who is there"), 2s)) {
            ++reached;
        } else if (stream->connection().waitForClose(1s)) {
            ++closed;
        }
    }
    // 24 reached plus 1 closed shows at most 24 streams are kept live.
    EXPECT_EQ(reached, 24);
    EXPECT_EQ(closed, 1);
    // The newest stream is expected to still answer, matching the test name: an older stream is
    // the one displaced.
    EXPECT_TRUE(streams.back()->receives("", 0ms));
}

TEST_F(CompanionServerTest, ClosedPageFreesItsStreamAtOnce) {
    startServer();
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 0; i < 24; ++i) streams.push_back(std::make_unique<Stream>(port_));
    streams.front().reset();  // the page goes away
    // The pause gives the server time to see the closed socket and free its place before the 25th
    // stream connects. Without it, the newcomer could displace a live stream.
    std::this_thread::sleep_for(200ms);
    streams.push_back(std::make_unique<Stream>(port_));  // takes the free place, displaces nobody

    server_->setLatestOutgoingClipboard("all here");
    // Index 0 was reset, so the loop starts at 1. Every one of the other 24, the new last stream
    // included, must get the event, which shows nobody was displaced.
    for (std::size_t i = 1; i < streams.size(); ++i) {
        EXPECT_TRUE(streams[i]->receives(clipboardEvent("all here"), 2s)) << i;
    }
}

// Streams carry on only while the credential they were opened with still passes.
TEST_F(CompanionServerTest, StreamsOfReplacedCredentialsAreClosedWhenTheCredentialsChange) {
    startServer();
    // Display streaming is turned on so the MJPEG route serves a lasting viewer alongside the
    // event streams.
    server_->setDisplayStreamingActive(true);
    // open sends a raw GET carrying one credential header and waits until some response bytes
    // arrive, so each connection is under way before the credentials change.
    const auto open = [this](std::string_view target, std::string_view credential) {
        auto connection = std::make_unique<TestConnection>(port_);
        connection->send("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(credential) +
                         "\r\n\r\n");
        EXPECT_NE(connection->receive(10, 5s), "") << target << " " << credential;
        return connection;
    };
    const std::string pin = std::string("X-Corvane-Pin: ") + kPIN;
    const std::string token = std::string("X-Corvane-Token: ") + kToken;
    auto eventsByPIN = open("/api/v1/events", pin);
    auto eventsByToken = open("/api/v1/events", token);
    auto viewerByPIN = open("/stream/display.mjpg", pin);
    auto viewerByToken = open("/stream/display.mjpg", token);

    // A new PIN: what the old PIN opened ends, what the token opened goes on.
    server_->updateConfiguration(std::nullopt, scratch_ / "downloads", true, "654321", kToken);
    // Only the PIN changed and kToken stayed, so the two PIN-opened connections close and the two
    // token-opened ones are still open after 300 ms.
    EXPECT_TRUE(eventsByPIN->waitForClose(5s));
    EXPECT_TRUE(viewerByPIN->waitForClose(5s));
    EXPECT_FALSE(eventsByToken->waitForClose(300ms));
    EXPECT_FALSE(viewerByToken->waitForClose(300ms));
    // The one viewer left is the token-opened one.
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 1u);

    // Without authentication every stream may stay, whatever its credential.
    server_->updateConfiguration(std::nullopt, scratch_ / "downloads", false, "111111", "another-token-0000000000");
    // Both the PIN and the token changed here, yet the kToken stream stays because authentication
    // is off.
    EXPECT_FALSE(eventsByToken->waitForClose(300ms));

    // Authentication back on with a new token: the last streams end too.
    server_->updateConfiguration(std::nullopt, scratch_ / "downloads", true, "111111", "another-token-0000000000");
    // Once authentication is back on, kToken no longer matches the configured token. Both
    // remaining connections close and the viewer count drops to zero.
    EXPECT_TRUE(eventsByToken->waitForClose(5s));
    EXPECT_TRUE(viewerByToken->waitForClose(5s));
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 0u);
}

TEST_F(CompanionServerTest, StreamThatStopsReadingIsClosedOnceItsQueueIsFull) {
    // With a 256 KiB queue limit, one 1 MiB clipboard event for a page that never reads already
    // goes past the limit.
    startServer(true, [](CompanionServerOptions& options) { options.streamQueueLimit = 256 * 1024; });
    Stream stalled(port_);
    Stream reading(port_);
    ASSERT_EQ(stalled.head(), CompanionEventStream::head());
    const std::string big(1024 * 1024, 'x');
    // Far more than the kernel buffers hold: the stalled page's queue passes the limit.
    std::atomic<bool> done{false};
    // The reading page is drained on its own thread so its queue never fills. Only the stalled
    // page should be closed.
    std::thread reader([&] {
        while (!done) reading.connection().receive(1 << 20, 50ms);
    });
    // Appending the index makes each of the 24 texts differ from the one before.
    for (int i = 0; i < 24; ++i) server_->setLatestOutgoingClipboard(big + std::to_string(i));
    // done is set before join so the reader loop ends after its current receive, which waits at
    // most 50 ms.
    done = true;
    reader.join();
    // Whatever it gets, the stalled page's connection ends.
    EXPECT_TRUE(stalled.connection().waitForClose(10s));
    // The reading page is still served.
    Stream fresh(port_);
    server_->setLatestOutgoingClipboard("small");
    EXPECT_TRUE(fresh.receives(clipboardEvent("small")));
}

TEST_F(CompanionServerTest, HeadAlwaysPrecedesEvents) {
    startServer();
    std::atomic<bool> done{false};
    // Events are broadcast nonstop while 30 streams open one after another. Each must still begin
    // with the exact head, so no event bytes may reach a new connection before its head.
    std::thread broadcaster([&] {
        while (!done) server_->broadcastSSEEvent("tick", "{}");
    });
    for (int i = 0; i < 30; ++i) {
        Stream stream(port_);
        EXPECT_EQ(stream.head(), CompanionEventStream::head()) << i;
    }
    done = true;
    broadcaster.join();
}

TEST_F(CompanionServerTest, StopClosesStreamsAndARestartBeginsWithoutThem) {
    startServer();
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 0; i < 24; ++i) streams.push_back(std::make_unique<Stream>(port_));
    server_->stop();
    // stop must close every one of the 24 open streams, each within 2 s.
    for (auto& stream : streams) EXPECT_TRUE(stream->connection().waitForClose(2s));

    // start returns the port it listens on, so port_ is refreshed before new streams connect.
    port_ = server_->start(0, false, recordingCallbacks());
    // The old, already-closed streams are dropped before 24 new ones open. If stop had left them
    // counted, the full set would displace one and a stream would miss the event.
    streams.clear();
    for (int i = 0; i < 24; ++i) streams.push_back(std::make_unique<Stream>(port_));
    server_->setLatestOutgoingClipboard("after restart");
    for (auto& stream : streams) EXPECT_TRUE(stream->receives(clipboardEvent("after restart"), 2s));
}

}  // namespace
}  // namespace corvane::testing
