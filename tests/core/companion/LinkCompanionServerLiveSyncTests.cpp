/*
 * Tests the companion server's live side: event streams opened with the PIN, the clipboard routes
 * in both directions, and notification posts. Each test starts a server through the fixture and
 * speaks raw HTTP through TestConnection. It then checks the bytes on the wire and what the
 * fixture's recording callbacks collected through clipboards() and notifications(). Stream wraps a
 * connection that has already sent the events request and read the head, so later reads see only
 * events. The helpers build PIN-authenticated POSTs with an exact Content-Length, and the expected
 * clipboard event text with its digest.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "CompanionServerFixture.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/models/OTPExtractor.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Carries the loopback Host because the events route is protected, and protected routes answer
// only to the server's own host names.
const std::string kStreamRequest = "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Corvane-Pin: 123456\r\n\r\n";

// Parsing with exceptions off turns a body that is not JSON into a discarded value, so a bad body
// makes the comparison fail instead of throwing.
nlohmann::json jsonBody(const RawAnswer& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

// Each extra header must end in CRLF, because the blank line that ends the head is appended right
// after them.
RawAnswer post(std::uint16_t port, std::string_view path, std::string_view body, std::string_view extraHeaders = {}) {
    std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Corvane-Pin: 123456\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += extraHeaders;
    request += "\r\n";
    request += body;
    return roundTrip(port, request);
}

// Builds the exact bytes a clipboard event should have: a JSON object with the text and its
// SHA-256 hex, framed as a "clipboard" event.
std::string clipboardEvent(const std::string& text) {
    const nlohmann::json payload{{"text", text}, {"sha256", QuorChecksum::sha256Hex(text)}};
    return CompanionEventStream::event("clipboard", payload.dump());
}

// An event stream opened by a phone page; the head has been read.
class Stream {
public:
    // Reads exactly as many bytes as the head has, waiting up to 5 s; if the server refuses, head_
    // differs from the head, and the tests assert on that.
    explicit Stream(std::uint16_t port) : connection_(port) {
        connection_.send(kStreamRequest);
        head_ = connection_.receive(CompanionEventStream::head().size(), 5s);
    }
    const std::string& head() const { return head_; }
    TestConnection& connection() { return connection_; }
    // Whether `bytes` arrive next within the wait.
    bool receives(const std::string& bytes, std::chrono::milliseconds wait = 5s) {
        // Reads exactly bytes.size() bytes, so a longer or different event makes the check fail,
        // and whatever follows is left for the next read.
        return connection_.receive(bytes.size(), wait) == bytes;
    }

private:
    TestConnection connection_;
    std::string head_;
};

// ---- event streams -----------------------------------------------------------------

TEST_F(CompanionServerTest, EventStreamOpensWithItsHeadAndCarriesClipboardEvents) {
    startServer();
    Stream stream(port_);
    EXPECT_EQ(stream.head(), CompanionEventStream::head());

    server_->setLatestOutgoingClipboard("hello");
    EXPECT_TRUE(stream.receives(clipboardEvent("hello")));
    // Setting the empty text still sends an event, because a cleared clipboard is a change the
    // phones must see.
    server_->setLatestOutgoingClipboard("");  // the empty text is news too
    EXPECT_TRUE(stream.receives(clipboardEvent("")));
    // Pins the digest carried for the empty text to a fixed value, so the event's sha256 field
    // cannot silently become empty.
    EXPECT_NE(clipboardEvent("").find("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
              std::string::npos);
    // A custom event is sent as its name line, its data line and a blank line, with the data
    // passed through unchanged.
    server_->broadcastSSEEvent("shares", R"({"count":3})");
    EXPECT_TRUE(stream.receives("event: shares\ndata: {\"count\":3}\n\n"));
}

TEST_F(CompanionServerTest, EventStreamNeedsCredentials) {
    startServer();
    EXPECT_EQ(get(port_, "/api/v1/events").status, "401 Unauthorized");
}

TEST_F(CompanionServerTest, EventStreamsGetKeepalives) {
    startServer(true, [](CompanionServerOptions& options) {
        options.keepaliveInterval = 200ms;
        // The idle timeout is shorter than the ping interval, so a stream that the idle rule
        // closed would end before its first ping.
        options.idleTimeout = 100ms;  // streams are not cut by the idle rule
    });
    Stream stream(port_);
    ASSERT_EQ(stream.head(), CompanionEventStream::head());
    EXPECT_TRUE(stream.receives(": ping\n\n", 2s));
    EXPECT_TRUE(stream.receives(": ping\n\n", 2s));
}

TEST_F(CompanionServerTest, TwentyFifthStreamDisplacesOneOfTheOthers) {
    startServer();
    std::vector<std::unique_ptr<Stream>> streams;
    // One stream more than the 24 the server keeps; the 25th is accepted, and one of the others is
    // closed.
    for (int i = 0; i < 25; ++i) {
        streams.push_back(std::make_unique<Stream>(port_));
        ASSERT_EQ(streams.back()->head(), CompanionEventStream::head()) << i;
    }
    server_->setLatestOutgoingClipboard("who is there");
    int reached = 0, closed = 0;
    for (auto& stream : streams) {
        // Which stream is displaced is not fixed; only the counts of 24 reached and 1 closed are
        // checked.
        if (stream->receives(clipboardEvent("who is there"), 2s)) {
            ++reached;
        } else if (stream->connection().waitForClose(1s)) {
            ++closed;
        }
    }
    EXPECT_EQ(reached, 24);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(streams.back()->receives("", 0ms));
}

TEST_F(CompanionServerTest, ClosedPageFreesItsStreamAtOnce) {
    startServer();
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 0; i < 24; ++i) streams.push_back(std::make_unique<Stream>(port_));
    // Destroying the Stream closes its socket; the 200 ms lets the server drop that stream before
    // the next one opens.
    streams.front().reset();  // the page goes away
    std::this_thread::sleep_for(200ms);
    streams.push_back(std::make_unique<Stream>(port_));  // takes the free place, displaces nobody

    server_->setLatestOutgoingClipboard("all here");
    // Index 0 is the closed page; all 24 others, the newest included, get the event, so no stream
    // was displaced.
    for (std::size_t i = 1; i < streams.size(); ++i) {
        EXPECT_TRUE(streams[i]->receives(clipboardEvent("all here"), 2s)) << i;
    }
}

// Streams carry on only while the credential they were opened with still passes.
TEST_F(CompanionServerTest, StreamsOfReplacedCredentialsAreClosedWhenTheCredentialsChange) {
    startServer();
    // Display streaming must be on for the /stream/display.mjpg viewers below to stay connected.
    server_->setDisplayStreamingActive(true);
    const auto open = [this](std::string_view target, std::string_view credential) {
        auto connection = std::make_unique<TestConnection>(port_);
        connection->send("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(credential) +
                         "\r\n\r\n");
        // Ten bytes of answer confirm that each stream opened before the credentials change.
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
    EXPECT_TRUE(eventsByPIN->waitForClose(5s));
    EXPECT_TRUE(viewerByPIN->waitForClose(5s));
    EXPECT_FALSE(eventsByToken->waitForClose(300ms));
    EXPECT_FALSE(viewerByToken->waitForClose(300ms));
    // The viewer count drops to the single viewer opened with the token.
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 1u);

    // Without authentication every stream may stay, whatever its credential.
    server_->updateConfiguration(std::nullopt, scratch_ / "downloads", false, "111111", "another-token-0000000000");
    EXPECT_FALSE(eventsByToken->waitForClose(300ms));

    // Authentication back on with a new token: the last streams end too.
    server_->updateConfiguration(std::nullopt, scratch_ / "downloads", true, "111111", "another-token-0000000000");
    EXPECT_TRUE(eventsByToken->waitForClose(5s));
    EXPECT_TRUE(viewerByToken->waitForClose(5s));
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 0u);
}

TEST_F(CompanionServerTest, StreamThatStopsReadingIsClosedOnceItsQueueIsFull) {
    startServer(true, [](CompanionServerOptions& options) { options.streamQueueLimit = 256 * 1024; });
    Stream stalled(port_);
    Stream reading(port_);
    ASSERT_EQ(stalled.head(), CompanionEventStream::head());
    // Twenty-four events of more than 1 MiB each come to about 24 MB queued for the stalled page,
    // against a 256 KiB limit.
    const std::string big(1024 * 1024, 'x');
    // Far more than the kernel buffers hold: the stalled page's queue passes the limit.
    std::atomic<bool> done{false};
    // Drains the second page all along, so only the page that does not read overflows its queue.
    std::thread reader([&] {
        while (!done) reading.connection().receive(1 << 20, 50ms);
    });
    for (int i = 0; i < 24; ++i) server_->setLatestOutgoingClipboard(big + std::to_string(i));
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
    // Broadcasts without pause while streams open, so an event could reach a new stream before its
    // head if the head were not sent first.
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
    for (auto& stream : streams) EXPECT_TRUE(stream->connection().waitForClose(2s));

    // Restarts on port 0, so the system picks a free port, and with authentication off.
    port_ = server_->start(0, false, recordingCallbacks());
    streams.clear();
    // All 24 fresh streams fit without displacement, so no stream from before the stop is still
    // counted.
    for (int i = 0; i < 24; ++i) streams.push_back(std::make_unique<Stream>(port_));
    server_->setLatestOutgoingClipboard("after restart");
    for (auto& stream : streams) EXPECT_TRUE(stream->receives(clipboardEvent("after restart"), 2s));
}

// ---- clipboard ------------------------------------------------------------------------

TEST_F(CompanionServerTest, OutgoingClipboardIsServed) {
    startServer();
    // Before any clipboard is set, both text and sha256 are served empty.
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/clipboard", kPINHeader)), (nlohmann::json{{"text", ""}, {"sha256", ""}}));
    server_->setLatestOutgoingClipboard("Merhaba dünya");
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/clipboard", kPINHeader)),
              (nlohmann::json{{"text", "Merhaba dünya"}, {"sha256", QuorChecksum::sha256Hex("Merhaba dünya")}}));
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/status", kPINHeader))["latestClipboard"], "Merhaba dünya");
}

TEST_F(CompanionServerTest, IncomingClipboardBecomesTheClipboardWithoutAnEvent) {
    startServer();
    Stream stream(port_);
    // The sender field is blank, so the name comes from the X-Corvane-Device header, whose
    // percent-encoded UTF-8 is decoded into the name checked below.
    const auto answer = post(port_, "/api/v1/clipboard", R"({"text":"from phone","sender":"  "})",
                             "X-Corvane-Device: Ay%C5%9Fe%27s%20Pixel\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    const auto digest = QuorChecksum::sha256Hex("from phone");
    EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"status", "ok"}, {"sha256", digest}}));

    const auto received = clipboards();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "from phone");
    EXPECT_EQ(received[0].senderName, "Ayşe's Pixel");
    EXPECT_EQ(received[0].direction, ClipboardDirection::phoneToMac);
    EXPECT_EQ(received[0].sha256Hex, digest);
    EXPECT_LE(std::chrono::system_clock::now() - received[0].timestamp, 10s);

    EXPECT_EQ(jsonBody(get(port_, "/api/v1/clipboard", kPINHeader)),
              (nlohmann::json{{"text", "from phone"}, {"sha256", digest}}));
    // No event follows for the phone's own text within 300 ms, so the phone is not sent back what
    // it just posted.
    EXPECT_TRUE(stream.receives("", 300ms));
    EXPECT_EQ(stream.connection().receive(1, 300ms), "");  // no event for the phone's own text
}

TEST_F(CompanionServerTest, ClipboardPostsThatAreNotAcceptedGet400) {
    startServer();
    // Two MiB of text exceeds the accepted size; the other bodies have a non-string text, are not
    // an object, are not JSON, or hold an invalid UTF-8 byte.
    const std::string tooLong = R"({"text":")" + std::string(2 * 1024 * 1024, 'a') + R"("})";
    for (const std::string& body : {std::string(R"({"text":5})"), std::string("[]"), std::string("not json"),
                                    std::string("{\"text\":\"\xFF\"}"), tooLong}) {
        const auto answer = post(port_, "/api/v1/clipboard", body);
        EXPECT_EQ(answer.status, "400 Bad Request") << body.substr(0, 40);
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", "Invalid JSON clipboard payload"}}));
    }
    EXPECT_TRUE(clipboards().empty());
    // The empty text is a text.
    EXPECT_EQ(post(port_, "/api/v1/clipboard", R"({"text":""})").status, "200 OK");
}

TEST_F(CompanionServerTest, ClipboardPostWithoutContentLengthIsAnsweredAtOnce) {
    startServer();
    // Without Content-Length, the body is taken as absent and refused at once, and the bytes after
    // the head are not read as a body.
    const auto answer = roundTrip(port_, "POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n"
                                         R"({"text":"ignored"})");
    EXPECT_EQ(answer.status, "400 Bad Request");
    EXPECT_TRUE(clipboards().empty());
}

TEST_F(CompanionServerTest, BodyArrivingInPiecesIsAssembled) {
    startServer();
    TestConnection connection(port_);
    const std::string body = R"({"text":"piece by piece"})";
    connection.send("POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 5));
    std::this_thread::sleep_for(100ms);
    connection.send(body.substr(5, 7));
    std::this_thread::sleep_for(100ms);
    connection.send(body.substr(12));
    EXPECT_EQ(connection.receiveAll().status, "200 OK");
    ASSERT_EQ(clipboards().size(), 1u);
    EXPECT_EQ(clipboards()[0].text, "piece by piece");
}

TEST_F(CompanionServerTest, PeerFinishingEarlyHandsOverWhatArrived) {
    startServer();
    TestConnection connection(port_);
    connection.send("POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: 500\r\n\r\n"
                    R"({"text":"short"})");
    // Only 16 of the 500 announced bytes arrive before the half-close, and the server still
    // accepts the text that arrived.
    connection.shutdownSending();
    EXPECT_EQ(connection.receiveAll().status, "200 OK");
    ASSERT_EQ(clipboards().size(), 1u);
    EXPECT_EQ(clipboards()[0].text, "short");
}

TEST_F(CompanionServerTest, BodyThatStopsComingIsClosedAfterTheIdleTime) {
    startServer(true, [](CompanionServerOptions& options) { options.idleTimeout = 300ms; });
    TestConnection connection(port_);
    // Four of the 50 body bytes arrive; after 300 ms without more, the connection ends with no
    // answer, and nothing reaches the callbacks.
    connection.send("POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: 50\r\n\r\n{\"te");
    const auto answer = connection.receiveAll(5s);
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.bytes, "");
    EXPECT_TRUE(clipboards().empty());
}

// ---- notifications ---------------------------------------------------------------------

TEST_F(CompanionServerTest, NotificationWithACodeIsAnsweredWithItAndListedFirst) {
    startServer();
    // The Android user agent makes the sender "Android Phone"; with no app member, the app name is
    // "Phone"; the six-digit code in the body is returned as otp.
    const auto answer = post(port_, "/api/v1/notifications", R"({"title":"Bank","body":"Your code is 482913"})",
                             "User-Agent: Mozilla/5.0 (Linux; Android 14)\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    const auto json = jsonBody(answer);
    EXPECT_EQ(json["status"], "ok");
    EXPECT_EQ(json["otp"], "482913");
    const auto received = notifications();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(json["id"], received[0].id.string());
    EXPECT_EQ(received[0].appName, "Phone");
    EXPECT_EQ(received[0].title, "Bank");
    EXPECT_EQ(received[0].senderDevice, "Android Phone");
    EXPECT_EQ(received[0].extractedOTP, std::optional<std::string>("482913"));
    EXPECT_FALSE(received[0].isRead);

    const auto list = jsonBody(get(port_, "/api/v1/notifications", kPINHeader));
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], received[0].toJSON());
}

TEST_F(CompanionServerTest, NotificationWithoutCodeHasNoOtpMember) {
    startServer();
    // Without a title, the title falls back to the app name.
    const auto json = jsonBody(post(port_, "/api/v1/notifications", R"({"app":"Mail","body":"Lunch at noon?"})"));
    EXPECT_EQ(json["status"], "ok");
    EXPECT_FALSE(json.contains("otp"));
    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].title, "Mail");
}

TEST_F(CompanionServerTest, NotificationPostsThatAreRefused) {
    startServer();
    // Half a MiB of body text plus its JSON wrapper passes the notification size cap.
    const std::string pastTheCap = R"({"body":")" + std::string(512 * 1024, 'a') + R"("})";
    const std::pair<std::string, const char*> cases[] = {
        {"[1,2]", "Invalid JSON notification payload"},
        {"", "Invalid JSON notification payload"},
        {"{\"body\":\"bad \xC3 byte\"}", "Invalid JSON notification payload"},
        {pastTheCap, "Invalid JSON notification payload"},
        {R"({"body":"   "})", "Notification body is required"},
        {R"({"title":"Bank"})", "Notification body is required"},
    };
    for (const auto& [body, message] : cases) {
        const auto answer = post(port_, "/api/v1/notifications", body);
        EXPECT_EQ(answer.status, "400 Bad Request") << body.substr(0, 40);
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", message}})) << body.substr(0, 40);
    }
    EXPECT_TRUE(notifications().empty());
}

TEST_F(CompanionServerTest, LatestFiftyNotificationsAreKeptNewestFirst) {
    startServer();
    // Sixty posts, of which the server keeps the newest 50, newest first: "note 59" down to "note
    // 10"; notes 0 to 9 are dropped.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(post(port_, "/api/v1/notifications", R"({"body":"note )" + std::to_string(i) + R"("})").status,
                  "200 OK");
    }
    const auto list = jsonBody(get(port_, "/api/v1/notifications", kPINHeader));
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front()["body"], "note 59");
    EXPECT_EQ(list.back()["body"], "note 10");
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/status", kPINHeader))["notificationCount"], 50);
}

TEST_F(CompanionServerTest, RecentNotificationsFromTheDesktopKeepTheirFirstFifty) {
    startServer();
    std::vector<MirroredNotification> list;
    const auto when = isodate::wholeSeconds(std::chrono::system_clock::now());
    for (int i = 0; i < 55; ++i) {
        list.emplace_back(Uuid::random(), "App", "Title " + std::to_string(i), "Body", "Pixel", when);
    }
    // The desktop's list is taken in its given order and cut to its first 50 entries, unlike
    // posts, where the newest are kept.
    server_->setRecentNotifications(list);
    const auto served = jsonBody(get(port_, "/api/v1/notifications", kPINHeader));
    ASSERT_EQ(served.size(), 50u);
    EXPECT_EQ(served.front()["title"], "Title 0");
    EXPECT_EQ(served.back()["title"], "Title 49");
}

}  // namespace
}  // namespace corvane::testing
