/*
 * Exercises the companion HTTP server end to end over real loopback sockets. Each test starts a
 * server through the fixture, sends raw request bytes, and checks the framed answer: its status,
 * headers and JSON body, and whether the connection was closed. The fixture's recorded peer list
 * shows which requests the server reported as coming from a companion device. Tests that need
 * other settings pass an options hook to startServer, and the lockout test uses a clock it
 * advances by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <asio/ip/address.hpp>
#include <nlohmann/json.hpp>

#include "CompanionServerFixture.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"
#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionServerError.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Parses with exceptions turned off, so a body that is not JSON becomes a discarded value and
// fails the comparisons instead of aborting the test.
nlohmann::json jsonBody(const RawAnswer& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

// Checks the shape every error answer shares: the given status, a JSON content type, a body of
// exactly {"error": message}, and a closed connection.
void expectError(const RawAnswer& answer, const std::string& status, const std::string& message) {
    EXPECT_EQ(answer.status, status);
    // Header names are looked up in lowercase, and a missing header compares as empty so the
    // expectation fails with a readable value rather than throwing from at().
    EXPECT_EQ(answer.headers.count("content-type") ? answer.headers.at("content-type") : "",
              "application/json; charset=utf-8");
    EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", message}})) << answer.body;
    EXPECT_TRUE(answer.closed);
}

// ---- start, health, status ------------------------------------------------------

TEST_F(CompanionServerTest, StartOnPortZeroReportsTheBoundPort) {
    startServer();
    // The port the OS picked must be nonzero, must match activePort(), and is echoed back in the
    // health JSON.
    EXPECT_NE(port_, 0);
    EXPECT_EQ(server_->activePort(), port_);
    EXPECT_TRUE(server_->isRunning());

    // Health is an open route: it answers without credentials and still reports requiresAuth true
    // for the fixture's default server.
    const auto answer = get(port_, "/api/v1/health");
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"status", "ok"},
                                                {"app", "Corvane"},
                                                {"hostName", "Test Desk"},
                                                {"port", port_},
                                                {"requiresAuth", true},
                                                {"displayStreaming", false},
                                                {"protocolVersion", 1}}));
}

TEST_F(CompanionServerTest, AnswersAreFramedWithTheFixedHeadersAndClosed) {
    startServer();
    const auto answer = get(port_, "/api/v1/health");
    // The head is compared byte for byte, so header order, spelling and the exact Content-Length
    // are all pinned, and adding or reordering a header breaks this test.
    const std::string expectedHead = "HTTP/1.1 200 OK\r\n"
                                     "Content-Type: application/json; charset=utf-8\r\n"
                                     "Content-Length: " + std::to_string(answer.body.size()) + "\r\n"
                                     "Cache-Control: no-store\r\n"
                                     "X-Content-Type-Options: nosniff\r\n"
                                     "Referrer-Policy: no-referrer\r\n"
                                     "X-Frame-Options: DENY\r\n"
                                     "Connection: close\r\n\r\n";
    EXPECT_EQ(answer.bytes, expectedHead + answer.body);
    EXPECT_TRUE(answer.closed);
    // A plain answer carries no CORS header of any kind.
    EXPECT_EQ(answer.bytes.find("Access-Control"), std::string::npos);
}

TEST_F(CompanionServerTest, StatusNeedsAPINOrToken) {
    startServer();
    // Missing and wrong PINs give the same 401 body.
    expectError(get(port_, "/api/v1/status"), "401 Unauthorized", "Valid pairing PIN or session token required");
    expectError(get(port_, "/api/v1/status", "X-Corvane-Pin: 654321\r\n"), "401 Unauthorized",
                "Valid pairing PIN or session token required");

    // Three ways to present credentials: the PIN header, the token header and a bearer token, each
    // expected to give the same paired status.
    const std::string credentials[] = {kPINHeader, std::string("X-Corvane-Token: ") + kToken + "\r\n",
                                       std::string("Authorization: Bearer ") + kToken + "\r\n"};
    for (const auto& header : credentials) {
        const auto answer = get(port_, "/api/v1/status", header);
        EXPECT_EQ(answer.status, "200 OK") << header;
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"status", "paired"},
                                                    {"hostName", "Test Desk"},
                                                    {"latestClipboard", ""},
                                                    {"sharedFileCount", 0},
                                                    {"notificationCount", 0},
                                                    {"displayStreaming", false}}));
    }
    // Credentials are also accepted as the token= or pin= query parameter.
    EXPECT_EQ(get(port_, std::string("/api/v1/status?token=") + kToken).status, "200 OK");
    EXPECT_EQ(get(port_, "/api/v1/status?pin=123456").status, "200 OK");
}

TEST_F(CompanionServerTest, UnknownPathsNeedCredentialsBeforeTheyAreNotFound) {
    startServer();
    // Authentication is checked before routing, so an unknown path without credentials gets 401
    // and only becomes 404 once the PIN is given.
    expectError(get(port_, "/nothing"), "401 Unauthorized", "Valid pairing PIN or session token required");
    expectError(get(port_, "/nothing", kPINHeader), "404 Not Found", "Endpoint not found");
}

TEST_F(CompanionServerTest, HeadAndWrongMethodsOnKnownPaths) {
    startServer();
    // HEAD on the open routes: GET's head, Content-Length included, without the body.
    for (const char* target : {"/api/v1/health", "/", "/display"}) {
        const auto full = get(port_, target);
        // HEAD must give GET's head exactly, so the expected bytes are GET's answer cut just after
        // the blank line that ends its head.
        const auto head = roundTrip(port_, "HEAD " + std::string(target) + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(head.bytes, full.bytes.substr(0, full.bytes.find("\r\n\r\n") + 4)) << target;
        EXPECT_EQ(head.headers.at("content-length"), std::to_string(full.body.size())) << target;
    }
    // The portal and display pages each carry their own Content-Security-Policy from
    // LinkWebPortalHTML.
    EXPECT_EQ(get(port_, "/").headers.at("content-security-policy"), LinkWebPortalHTML::portalContentSecurityPolicy());
    EXPECT_EQ(get(port_, "/display").headers.at("content-security-policy"),
              LinkWebPortalHTML::displayViewerContentSecurityPolicy());
    // Each case holds a request head without its final blank line, the expected status, and the
    // expected Allow header, which is empty when none should be sent.
    const struct {
        std::string request;
        std::string status;
        std::string allow;
    } cases[] = {
        {"POST /api/v1/health HTTP/1.1\r\nContent-Length: 0\r\n", "405 Method Not Allowed", "GET, HEAD"},
        {"DELETE / HTTP/1.1\r\n", "405 Method Not Allowed", "GET, HEAD"},
        // Protected paths ask for credentials first.
        {"PUT /api/v1/clipboard HTTP/1.1\r\n", "401 Unauthorized", ""},
        {"PUT /api/v1/clipboard HTTP/1.1\r\n" + std::string(kPINHeader), "405 Method Not Allowed", "GET, POST"},
        {"GET /api/v1/upload HTTP/1.1\r\n" + std::string(kPINHeader), "405 Method Not Allowed", "POST"},
        {"HEAD /api/v1/status HTTP/1.1\r\n" + std::string(kPINHeader), "405 Method Not Allowed", "GET"},
        {"DELETE /api/v1/download/abc HTTP/1.1\r\n" + std::string(kPINHeader), "405 Method Not Allowed", "GET"},
    };
    for (const auto& c : cases) {
        // The extra CR LF supplies the blank line that completes the head.
        const auto answer = roundTrip(port_, c.request + "\r\n");
        EXPECT_EQ(answer.status, c.status) << c.request;
        EXPECT_EQ(answer.headers.count("allow") ? answer.headers.at("allow") : "", c.allow) << c.request;
    }
}

TEST_F(CompanionServerTest, PreflightIsAnsweredBeforeAnyCheck) {
    startServer();
    // An OPTIONS request with a foreign Origin and no credentials still gets 204, and the exact
    // bytes show that only Vary: Origin is sent, with no Access-Control-Allow header.
    const auto answer = roundTrip(port_, "OPTIONS /api/v1/status HTTP/1.1\r\nOrigin: http://elsewhere.example\r\n\r\n");
    EXPECT_EQ(answer.bytes,
              "HTTP/1.1 204 No Content\r\nVary: Origin\r\nX-Content-Type-Options: nosniff\r\n"
              "Referrer-Policy: no-referrer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(answer.closed);
    // Preflights are not reported as peers.
    EXPECT_TRUE(peers().empty());
}

TEST_F(CompanionServerTest, UpdatedConfigurationTakesEffectOnTheNextRequest) {
    startServer();
    server_->updateConfiguration("New Name", scratch_, true, "999999", "");
    // After the update the old PIN and the old token are both refused and the new PIN works,
    // without a restart.
    EXPECT_EQ(get(port_, "/api/v1/status", kPINHeader).status, "401 Unauthorized");
    EXPECT_EQ(get(port_, std::string("/api/v1/status?token=") + kToken).status, "401 Unauthorized");
    const auto answer = get(port_, "/api/v1/status", "X-Corvane-Pin: 999999\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(jsonBody(answer)["hostName"], "New Name");

    // After this second update the host name stays as it was and status answers without any
    // credential.
    server_->updateConfiguration(std::nullopt, scratch_, false, "", "");
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/health"))["hostName"], "New Name");
    EXPECT_EQ(get(port_, "/api/v1/status").status, "200 OK");
}

// ---- peers --------------------------------------------------------------------

TEST_F(CompanionServerTest, ProtectedRequestsReportTheirPeerOpenOnesDoNot) {
    // With authentication off, protected routes answer without credentials, and each of them
    // reports a peer.
    startServer(false);
    // Health is open and reports no peer, so only three peers are expected from these four
    // requests.
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
    EXPECT_EQ(get(port_, "/api/v1/status").status, "200 OK");
    EXPECT_EQ(get(port_, "/api/v1/status", "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)\r\n").status, "200 OK");
    // An unknown path still counts as a protected request and reports its peer even though the
    // answer is 404.
    EXPECT_EQ(get(port_, "/nope", "X-Corvane-Device: Ay%C5%9Fe%27s%20Pixel\r\nUser-Agent: Android\r\n").status,
              "404 Not Found");

    // Peers come back in request order. The id is the lowercased device name joined to the address
    // with @, the default name is Mobile Companion, and the platform follows the User-Agent, with
    // Web for the request that gives no hint.
    const auto reported = waitForPeers(3);
    ASSERT_EQ(reported.size(), 3u);
    // The IPv4 peer of the dual-stack socket is reported as a dotted quad.
    EXPECT_EQ(reported[0].id, "mobile companion@127.0.0.1");
    EXPECT_EQ(reported[0].name, "Mobile Companion");
    EXPECT_EQ(reported[0].platform, "Web");
    EXPECT_EQ(reported[0].remoteAddress, "127.0.0.1");
    EXPECT_EQ(reported[1].id, "iphone@127.0.0.1");
    EXPECT_EQ(reported[1].platform, "iOS");
    // The X-Corvane-Device value is percent-decoded, so the UTF-8 letter and the apostrophe
    // survive in both the name and the lowercased id.
    EXPECT_EQ(reported[2].id, "ayşe's pixel@127.0.0.1");
    EXPECT_EQ(reported[2].name, "Ayşe's Pixel");
    EXPECT_EQ(reported[2].platform, "Android");
    EXPECT_LE(std::chrono::system_clock::now() - reported[2].lastSeen, 10s);
}

TEST_F(CompanionServerTest, RefusedRequestsReportNoPeer) {
    startServer();
    // The refused request adds no peer, and only the later authorized one is reported.
    EXPECT_EQ(get(port_, "/api/v1/status").status, "401 Unauthorized");
    EXPECT_EQ(get(port_, "/api/v1/status", kPINHeader).status, "200 OK");
    EXPECT_EQ(waitForPeers(1).size(), 1u);
}

TEST(CompanionPeerAddress, MappedIPv4IsShownAsDottedQuad) {
    // An IPv4-mapped IPv6 address is shown in its IPv4 form, plain IPv4 is unchanged, and true
    // IPv6 addresses keep their usual text.
    EXPECT_EQ(peerAddressText(asio::ip::make_address("::ffff:192.168.1.7")), "192.168.1.7");
    EXPECT_EQ(peerAddressText(asio::ip::make_address("192.168.1.7")), "192.168.1.7");
    EXPECT_EQ(peerAddressText(asio::ip::make_address("fe80::1")), "fe80::1");
    EXPECT_EQ(peerAddressText(asio::ip::make_address("::1")), "::1");
}

// ---- malformed input ------------------------------------------------------------

TEST_F(CompanionServerTest, UnusableRequestLineIsClosedWithoutAnswer) {
    startServer();
    // A request line without method or target, an empty first line and a blank first line are all
    // dropped without sending a single byte back.
    for (const char* bytes : {"GARBAGE\r\n\r\n", "\r\n\r\n", "   \r\nHost: x\r\n\r\n"}) {
        const auto answer = roundTrip(port_, bytes);
        EXPECT_EQ(answer.bytes, "") << bytes;
        EXPECT_TRUE(answer.closed) << bytes;
    }
}

TEST_F(CompanionServerTest, HeadWithoutEndPastTheLimitGets431) {
    startServer();
    TestConnection connection(port_);
    // A 70000-byte head whose end never arrives; the next test shows 60000 bytes is under the
    // limit, so the server must answer 431 at some size in between without waiting for the end.
    std::string head = "GET /api/v1/health HTTP/1.1\r\nX-Filler: ";
    head.append(70000 - head.size(), 'a');
    connection.send(head);
    expectError(connection.receiveAll(), "431 Request Header Fields Too Large", "Header too large");
}

TEST_F(CompanionServerTest, HeadUnderTheLimitIsServedWhateverFollows) {
    startServer();
    std::string head = "GET /api/v1/health HTTP/1.1\r\nX-Filler: ";
    // The 60000-byte head ends before the limit, and the 40000 bytes after it push the received
    // data past 70000; only the head counts toward the limit.
    head.append(60000 - head.size(), 'a');
    head += "\r\n\r\n";
    head.append(40000, 'b');  // the buffer passes the limit, but only after the head has ended
    EXPECT_EQ(roundTrip(port_, head).status, "200 OK");
}

TEST_F(CompanionServerTest, LineFeedOnlyHeadsNeverComplete) {
    startServer();
    {
        TestConnection connection(port_);
        // Bare LF never ends a head, so the server keeps waiting, and once the client half-closes
        // the server closes without answering.
        connection.send("GET /api/v1/health HTTP/1.1\nHost: x\n\n");
        EXPECT_EQ(connection.receive(1, 300ms), "");  // still waiting for CR LF CR LF
        connection.shutdownSending();
        const auto answer = connection.receiveAll();
        EXPECT_EQ(answer.bytes, "");
        EXPECT_TRUE(answer.closed);
    }
    TestConnection connection(port_);
    // Without CR LF CR LF the head never ends, so 70000 bytes of it still trip the size limit.
    connection.send("GET /api/v1/health HTTP/1.1\n" + std::string(70000, 'x') + "\n\n");
    expectError(connection.receiveAll(), "431 Request Header Fields Too Large", "Header too large");
}

TEST_F(CompanionServerTest, PeerClosingMidHeadIsDroppedAndTheServerGoesOn) {
    startServer();
    {
        // The connection is destroyed mid-head, and the next request shows the server is still
        // accepting connections.
        TestConnection connection(port_);
        connection.send("GET /api/v1/hea");
    }
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
}

TEST_F(CompanionServerTest, OnlyTheFirstRequestOfAConnectionIsAnswered) {
    startServer();
    // Two pipelined requests arrive in one send, and searching from offset 1 skips the first
    // status line to prove there is no second answer.
    const auto answer = roundTrip(port_, "GET /api/v1/health HTTP/1.1\r\n\r\nGET /api/v1/health HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(answer.bytes.find("HTTP/1.1", 1), std::string::npos);
    EXPECT_TRUE(answer.closed);
}

TEST_F(CompanionServerTest, RefusedBodyIsSwallowedSoTheAnswerArrives) {
    startServer();
    TestConnection connection(port_);
    // An unauthenticated POST declares a large body, and the 401 must still arrive intact after
    // the client has pushed all 300000 bytes.
    connection.send("POST /api/v1/clipboard HTTP/1.1\r\nContent-Length: 300000\r\n\r\n");
    connection.send(std::string(300000, 'x'));  // never read by the server, which answers at once
    expectError(connection.receiveAll(), "401 Unauthorized", "Valid pairing PIN or session token required");
}

// ---- lifecycle ------------------------------------------------------------------

TEST_F(CompanionServerTest, PortInUseIsReportedWithThePort) {
    startServer();
    // A second server on the same IPv4-mapped loopback address and port must throw addressInUse
    // carrying that port. It must also stay stopped and leave the first server serving.
    LinkCompanionServer second("Other", scratch_, true, kPIN, kToken, [&] {
        CompanionServerOptions options;
        options.listenAddresses = {"::ffff:127.0.0.1"};
        options.logger = logger_;
        return options;
    }());
    try {
        second.start(port_, false, {});
        FAIL() << "a second server started on a used port";
    } catch (const CompanionServerError& error) {
        EXPECT_EQ(error.kind(), CompanionServerError::Kind::addressInUse);
        EXPECT_EQ(error.port(), port_);
        EXPECT_NE(std::string(error.what()).find(std::to_string(port_)), std::string::npos) << error.what();
    }
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(second.activePort(), 0);
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
}

TEST_F(CompanionServerTest, StartWhileRunningMovesToTheNewPort) {
    startServer();
    const auto oldPort = port_;
    // Calling start on a running server binds a fresh port and stops listening on the old one.
    port_ = server_->start(0, false, recordingCallbacks());
    EXPECT_NE(port_, oldPort);
    EXPECT_EQ(server_->activePort(), port_);
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
    EXPECT_FALSE(TestConnection(oldPort).isConnected());
}

TEST_F(CompanionServerTest, StopClosesTheListenerAndEveryConnection) {
    startServer();
    // Two connections are in different states when stop runs: one still mid-head, and one with a
    // complete head whose declared 1000-byte body has only one byte so far.
    TestConnection waiting(port_);
    waiting.send("GET /api/v1/sta");  // half a head: the server is waiting for more
    TestConnection uploading(port_);
    uploading.send("POST /api/v1/remote HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: 1000\r\n\r\n{");
    // Gives the server time to accept and read both connections before stop.
    std::this_thread::sleep_for(100ms);

    server_->stop();
    EXPECT_FALSE(server_->isRunning());
    EXPECT_EQ(server_->activePort(), 0);
    EXPECT_TRUE(waiting.waitForClose(2s));
    EXPECT_TRUE(uploading.waitForClose(2s));
    EXPECT_FALSE(TestConnection(port_).isConnected());
    server_->stop();  // safe when stopped

    // A stopped server can start again on the same port.
    port_ = server_->start(port_, false, recordingCallbacks());
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
}

TEST_F(CompanionServerTest, KeepsServingWhenNoAvahiDaemonAnswers) {
    // Built by hand so that start can be passed true. Health must still answer, and when no Avahi
    // daemon socket exists a companion warning mentioning DNS-SD is expected in the log.
    CompanionServerOptions options;
    options.listenAddresses = {"::ffff:127.0.0.1"};
    options.logger = logger_;
    server_ = std::make_unique<LinkCompanionServer>("Test Desk", scratch_, true, kPIN, kToken, options);
    port_ = server_->start(0, true, {});
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
    // With a daemon present no such warning is expected, so the check is skipped rather than
    // failed.
    if (::access("/run/avahi-daemon/socket", F_OK) == 0) GTEST_SKIP() << "an Avahi daemon is running here";
    bool warned = false;
    for (const auto& entry : logger_->recentEntries(50, QuorLogLevel::warn)) {
        warned = warned || (entry.category == "companion" && entry.message.find("DNS-SD") != std::string::npos);
    }
    EXPECT_TRUE(warned);
}

// ---- mended faults --------------------------------------------------------------

TEST_F(CompanionServerTest, RepeatedWrongCredentialsMakeThatAddressWait) {
    // A two-second failure window and a clock driven by hand let the test cross the lockout by
    // advancing time instead of sleeping.
    startServer(true, [this](CompanionServerOptions& options) {
        options.failedAttemptWindow = 2s;
        options.clock = clock_.function();
    });
    // Requests without any credential are not guesses.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(get(port_, "/api/v1/status").status, "401 Unauthorized");
    // Ten wrong PINs from one address are enough to lock it out; the next test shows that nine are
    // not.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(get(port_, "/api/v1/status", "X-Corvane-Pin: 00000" + std::to_string(i % 10) + "\r\n").status,
                  "401 Unauthorized");
    }
    const auto refused = get(port_, "/api/v1/status", kPINHeader);  // even the right PIN waits now
    expectError(refused, "429 Too Many Requests", "Too many failed pairing attempts. Try again later.");
    ASSERT_TRUE(refused.headers.count("retry-after"));
    // Retry-After is given in whole seconds and must lie within the two-second window.
    const auto retryAfter = std::stoi(refused.headers.at("retry-after"));
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 2);

    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");  // open routes are unaffected
    EXPECT_EQ(roundTrip(port_, "GET /api/v1/status HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n", "127.0.0.2").status,
              "200 OK");  // so are other addresses

    // At 1.9 s the window has not yet passed, and at 2.1 s it has, so the right PIN is accepted
    // again.
    clock_.advance(1900ms);
    EXPECT_EQ(get(port_, "/api/v1/status", kPINHeader).status, "429 Too Many Requests");
    clock_.advance(200ms);
    EXPECT_EQ(get(port_, "/api/v1/status", kPINHeader).status, "200 OK");
}

TEST_F(CompanionServerTest, RightCredentialsNeverCountAsFailures) {
    startServer();
    // Nine failures stay below the lockout, and twenty right answers after them must neither count
    // as failures nor trigger it.
    for (int i = 0; i < 9; ++i) ASSERT_EQ(get(port_, "/api/v1/status", "X-Corvane-Pin: 000000\r\n").status, "401 Unauthorized");
    for (int i = 0; i < 20; ++i) ASSERT_EQ(get(port_, "/api/v1/status", kPINHeader).status, "200 OK");
}

TEST_F(CompanionServerTest, CrossOriginRequestsToProtectedRoutesAreRefused) {
    // The origin check applies with and without authentication, and server_ is reset after each
    // pass so startServer can build a new server.
    for (bool requireAuth : {true, false}) {
        startServer(requireAuth);
        // The Host header names a LAN address, and an Origin passes only when it is http with that
        // same host and port.
        const std::string host = "Host: 192.168.1.5:" + std::to_string(port_) + "\r\n";
        const auto request = [&](const std::string& target, const std::string& headers) {
            return roundTrip(port_, "GET " + target + " HTTP/1.1\r\n" + headers + kPINHeader + "\r\n");
        };
        expectError(request("/api/v1/status", host + "Origin: http://evil.example\r\n"), "403 Forbidden",
                    "Cross-origin request refused");
        // The literal Origin value null is refused like any foreign origin.
        expectError(request("/api/v1/status", host + "Origin: null\r\n"), "403 Forbidden", "Cross-origin request refused");
        // The same host and port over https still counts as cross-origin, and this check runs
        // before the 404 for an unknown path.
        expectError(request("/nothing", host + "Origin: https://192.168.1.5:" + std::to_string(port_) + "\r\n"),
                    "403 Forbidden", "Cross-origin request refused");
        EXPECT_EQ(request("/api/v1/status", host + "Origin: http://192.168.1.5:" + std::to_string(port_) + "\r\n").status,
                  "200 OK");
        // A request with no Origin header passes, as does a foreign Origin on the open health
        // route.
        EXPECT_EQ(request("/api/v1/status", host).status, "200 OK");
        EXPECT_EQ(request("/api/v1/health", host + "Origin: http://evil.example\r\n").status, "200 OK");
        server_.reset();
    }
}

TEST_F(CompanionServerTest, SilentConnectionsAreClosedAfterTheIdleTime) {
    // A 300 ms idle limit; the 250 ms lower bound below leaves slack for timer and clock
    // granularity.
    startServer(true, [](CompanionServerOptions& options) { options.idleTimeout = 300ms; });
    TestConnection silent(port_);
    const auto opened = std::chrono::steady_clock::now();
    const auto answer = silent.receiveAll(5s);
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.bytes, "");
    EXPECT_GE(std::chrono::steady_clock::now() - opened, 250ms);

    // A slow head that keeps delivering is not cut off.
    TestConnection slow(port_);
    const std::string request = "GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
    // The head arrives one byte at a time with a 150 ms pause after each line. Each pause is under
    // the limit but the total is not, so the idle timer must restart on each read rather than cap
    // the whole head.
    for (char c : request) {
        ASSERT_TRUE(slow.send(std::string(1, c)));
        if (c == '\n') std::this_thread::sleep_for(150ms);
    }
    EXPECT_EQ(slow.receiveAll().status, "200 OK");
}

TEST_F(CompanionServerTest, ParallelClientsAreAllServed) {
    startServer();
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    // Eight threads send forty requests each, alternating between status and health, and all 320
    // must succeed.
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                if (get(port_, i % 2 ? "/api/v1/health" : "/api/v1/status", kPINHeader).status == "200 OK") ++ok;
            }
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(ok.load(), 8 * 40);
    // Only the twenty status requests per thread report peers, 160 in all, because health reports
    // none.
    EXPECT_EQ(waitForPeers(8 * 20).size(), 8u * 20u);
}

}  // namespace
}  // namespace corvane::testing
