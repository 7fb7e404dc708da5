/*
 * Exercises the server's clipboard route through the CompanionServerTest fixture. A GET on
 * /api/v1/clipboard serves the text the PC last set, together with its SHA-256 hex. A POST hands
 * the phone's text to the recorded callbacks, makes it the served clipboard and emits no event.
 * The remaining tests cover how request bodies are read: rejected payloads, a missing
 * Content-Length, bodies split over several sends, a peer that half-closes early, and a body that
 * stalls until the idle timeout.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionLiveSyncSupport.hpp"
#include "core/companion/CompanionServerFixture.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/models/OTPExtractor.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// ---- clipboard ------------------------------------------------------------------------

TEST_F(CompanionServerTest, OutgoingClipboardIsServed) {
    startServer();
    // Before anything is set, both fields are present as empty strings rather than absent.
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/clipboard", kPINHeader)), (nlohmann::json{{"text", ""}, {"sha256", ""}}));
    server_->setLatestOutgoingClipboard("Merhaba dünya");
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/clipboard", kPINHeader)),
              (nlohmann::json{{"text", "Merhaba dünya"}, {"sha256", QuorChecksum::sha256Hex("Merhaba dünya")}}));
    // The status route reports the same text under latestClipboard.
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/status", kPINHeader))["latestClipboard"], "Merhaba dünya");
}

// The body's sender is blank, so the sender name is taken from the X-Corvane-Device header after
// percent-decoding its UTF-8 bytes, apostrophe and space included.
TEST_F(CompanionServerTest, IncomingClipboardBecomesTheClipboardWithoutAnEvent) {
    startServer();
    Stream stream(port_);
    const auto answer = post(port_, "/api/v1/clipboard", R"({"text":"from phone","sender":"  "})",
                             "X-Corvane-Device: Ay%C5%9Fe%27s%20Pixel\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    const auto digest = QuorChecksum::sha256Hex("from phone");
    // The reply echoes the digest of the received text, so the phone can compare it with what it
    // sent.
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
    EXPECT_TRUE(stream.receives("", 300ms));
    EXPECT_EQ(stream.connection().receive(1, 300ms), "");  // no event for the phone's own text
}

TEST_F(CompanionServerTest, ClipboardPostsThatAreNotAcceptedGet400) {
    startServer();
    // A body of just over 2 MiB gets the same 400 and message as malformed JSON.
    const std::string tooLong = R"({"text":")" + std::string(2 * 1024 * 1024, 'a') + R"("})";
    for (const std::string& body : {std::string(R"({"text":5})"), std::string("[]"), std::string("not json"),
                                    std::string("{\"text\":\"\xFF\"}"), tooLong}) {
        const auto answer = post(port_, "/api/v1/clipboard", body);
        EXPECT_EQ(answer.status, "400 Bad Request") << body.substr(0, 40);
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", "Invalid JSON clipboard payload"}}));
    }
    // None of the rejected posts reached the clipboard callback.
    EXPECT_TRUE(clipboards().empty());
    // The empty text is a text.
    EXPECT_EQ(post(port_, "/api/v1/clipboard", R"({"text":""})").status, "200 OK");
}

// Without Content-Length the server does not wait for a body. It answers 400 at once, and the
// trailing bytes never become a clipboard.
TEST_F(CompanionServerTest, ClipboardPostWithoutContentLengthIsAnsweredAtOnce) {
    startServer();
    const auto answer = roundTrip(port_, "POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n"
                                         R"({"text":"ignored"})");
    EXPECT_EQ(answer.status, "400 Bad Request");
    EXPECT_TRUE(clipboards().empty());
}

// The body is sent in three pieces, 5 bytes, 7 bytes and the rest, 100 ms apart. The server must
// keep reading until Content-Length is reached.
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

// Content-Length announces 500 bytes but only the 16-byte object arrives before the half-close.
// The server then parses what it has instead of waiting.
TEST_F(CompanionServerTest, PeerFinishingEarlyHandsOverWhatArrived) {
    startServer();
    TestConnection connection(port_);
    connection.send("POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: 500\r\n\r\n"
                    R"({"text":"short"})");
    connection.shutdownSending();
    EXPECT_EQ(connection.receiveAll().status, "200 OK");
    ASSERT_EQ(clipboards().size(), 1u);
    EXPECT_EQ(clipboards()[0].text, "short");
}

// With a 300 ms idle timeout, a body that stops after 4 of its 50 bytes closes the connection with
// no reply bytes, and nothing is delivered.
TEST_F(CompanionServerTest, BodyThatStopsComingIsClosedAfterTheIdleTime) {
    startServer(true, [](CompanionServerOptions& options) { options.idleTimeout = 300ms; });
    TestConnection connection(port_);
    connection.send("POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: 50\r\n\r\n{\"te");
    const auto answer = connection.receiveAll(5s);
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.bytes, "");
    EXPECT_TRUE(clipboards().empty());
}

}  // namespace
}  // namespace corvane::testing
