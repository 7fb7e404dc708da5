// What a hostile or careless client must not be able to do to the server:
// hold every connection, pile up unread answers, rebind a name to it, lose
// answers to a reset, block a worker with deep JSON, or miss the last event.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "CompanionServerFixture.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/CompanionPostMembers.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds a raw clipboard POST with the test PIN and a Content-Length equal to the body's size, so
// the server expects exactly the bytes that follow; the nesting test sends bodies of up to two
// million bytes this way.
RawAnswer postClipboard(std::uint16_t port, const std::string& body) {
    return roundTrip(port, "POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Reads the second field of /proc/self/statm, the resident page count, and multiplies it by the
// page size; if the file cannot be read, both counters stay zero and the result is 0.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// ---- connection slots ---------------------------------------------------------------

TEST_F(CompanionServerTest, TricklingConnectionsFromOneAddressCannotLockOthersOut) {
    startServer();
    std::vector<std::unique_ptr<TestConnection>> trickling;
    // All 300 connections come from the default address, and each sends one byte, so none of them
    // ever completes a head.
    for (int i = 0; i < 300; ++i) {
        trickling.push_back(std::make_unique<TestConnection>(port_));
        trickling.back()->send("G");
    }
    // Gives the server time to accept the connections and close the ones over the address's share
    // before the honest request is timed.
    std::this_thread::sleep_for(200ms);
    const auto asked = Clock::now();
    // A second loopback address, so this request is not counted against the first address's share.
    EXPECT_EQ(roundTrip(port_, "GET /api/v1/health HTTP/1.1\r\n\r\n", "127.0.0.2").status, "200 OK");
    EXPECT_LT(Clock::now() - asked, 1s);
    // One address holds at most its share; the connections over it were closed at once.
    std::size_t open = 0;
    // Closed connections report their close within 1 ms, while open ones wait out the 1 ms; the 32
    // left open are the share one address may hold under the default options.
    for (auto& connection : trickling) open += connection->waitForClose(1ms) ? 0 : 1;
    EXPECT_EQ(open, 32u);
}

// Also after the server sat without connections, when its deadline checks sleep.
TEST_F(CompanionServerTest, AHeadMustArriveWithinItsTimeHoweverItTrickles) {
    startServer(true, [](CompanionServerOptions& options) { options.headTimeout = 500ms; });
    // The first pass connects at once; the later two wait 800 ms, longer than the 500 ms head
    // timeout, so the server has been without connections before each one opens.
    for (const auto idle : {0ms, 800ms, 800ms}) {
        std::this_thread::sleep_for(idle);
        TestConnection trickling(port_);
        const auto opened = Clock::now();
        // This head is 71 bytes, and each byte is followed by a 50 ms wait, so sending all of it
        // takes at least 3.5 s, far past the 500 ms deadline.
        const std::string head = "GET /api/v1/health HTTP/1.1\r\nX-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
        bool closedEarly = false;
        for (char c : head) {
            // A failed send and a close seen during the 50 ms wait both mean the server ended the
            // connection before the head was complete.
            if (!trickling.send(std::string(1, c)) || trickling.waitForClose(50ms)) {
                closedEarly = true;
                break;
            }
        }
        EXPECT_TRUE(closedEarly) << "after " << idle.count() << " ms idle";
        // The 450 ms floor allows for timer slack just under the 500 ms timeout; the 2 s ceiling
        // shows the close came from the deadline and not from the 3.5 s trickle ending.
        EXPECT_GE(Clock::now() - opened, 450ms);
        EXPECT_LT(Clock::now() - opened, 2s);
    }
}

TEST_F(CompanionServerTest, AtTheLimitTheOldestIncompleteHeadMakesRoom) {
    startServer(true, [](CompanionServerOptions& options) { options.maxConnections = 4; });
    std::vector<std::unique_ptr<TestConnection>> held;
    // Four different addresses, so that only the table size of 4 limits them; the 20 ms pauses
    // make held[0] the oldest incomplete head.
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        held.push_back(std::make_unique<TestConnection>(port_, address));
        held.back()->send("G");
        std::this_thread::sleep_for(20ms);
    }
    // Arrives with the table full; the server must free a slot by closing the oldest incomplete
    // head so that this request can be answered.
    EXPECT_EQ(roundTrip(port_, "GET /api/v1/health HTTP/1.1\r\n\r\n", "127.0.0.6").status, "200 OK");
    EXPECT_TRUE(held[0]->waitForClose(1s));
    for (std::size_t i = 1; i < held.size(); ++i) EXPECT_FALSE(held[i]->waitForClose(1ms)) << i;
}

TEST_F(CompanionServerTest, AtTheLimitEstablishedStreamsAreKeptAndTheNewcomerIsClosed) {
    // The table size is four, and the four event streams below fill it once each has received its
    // head.
    startServer(true, [](CompanionServerOptions& options) { options.maxConnections = 4; });
    std::vector<std::unique_ptr<TestConnection>> streams;
    for (int i = 0; i < 4; ++i) {
        streams.push_back(std::make_unique<TestConnection>(port_));
        streams.back()->send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
        ASSERT_EQ(streams.back()->receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());
    }
    TestConnection extra(port_);
    extra.send("GET /api/v1/health HTTP/1.1\r\n\r\n");
    // The newcomer is closed without a single byte, not even an error answer, because established
    // streams are not displaced.
    const auto refused = extra.receiveAll(2s);
    EXPECT_TRUE(refused.closed);
    EXPECT_EQ(refused.bytes, "");

    // Destroying one stream closes its socket; the 100 ms lets the server notice the close and
    // free that slot.
    streams.pop_back();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
}

// ---- PIN guessing from many addresses ------------------------------------------------

TEST_F(CompanionServerTest, WrongPINsFromManyAddressesPausePINLoginButNotTokensOrPairedPhones) {
    startServer();
    const auto status = [&](const char* address, const std::string& credential) {
        return roundTrip(port_, "GET /api/v1/status HTTP/1.1\r\n" + credential + "\r\n", address);
    };
    ASSERT_EQ(status("127.0.0.2", kPINHeader).status, "200 OK");  // a phone pairs first
    // One wrong guess from each of 30 addresses: no address reaches its own limit.
    for (int i = 0; i < 30; ++i) {
        const std::string address = "127.0.0." + std::to_string(10 + i);
        ASSERT_EQ(status(address.c_str(), "X-Corvane-Pin: 0000" + std::to_string(10 + i) + "\r\n").status,
                  "401 Unauthorized");
    }
    // A fresh address with the correct PIN is refused, which shows the pause applies to PIN login
    // from every new address.
    const auto paused = status("127.0.0.50", kPINHeader);
    EXPECT_EQ(paused.status, "429 Too Many Requests");
    EXPECT_EQ(paused.body, R"({"error":"Too many wrong PINs from the network; PIN pairing is paused. Try again later."})");
    // Retry-After above 590 s and a pause above 9 minutes both agree with the ten-minute text
    // checked below.
    EXPECT_GT(std::stoi(paused.headers.at("retry-after")), 590);
    ASSERT_TRUE(server_->pinLoginPausedFor());
    EXPECT_GT(*server_->pinLoginPausedFor(), 9min);
    {
        // pinPauses_ is filled by the fixture's callbacks, and mutex_ guards it; exactly one pause
        // must have been reported.
        std::lock_guard lock(mutex_);
        ASSERT_EQ(pinPauses_.size(), 1u);
        EXPECT_GT(pinPauses_[0], 9min);
    }
    EXPECT_EQ(LinkCompanionServer::pinLoginPauseText(*server_->pinLoginPausedFor(), QuorLanguage::en),
              "Too many wrong PINs from the network; PIN pairing is paused for 10 minutes.");
    // 90 s is written as 2 minutes, so the text rounds a part-minute up.
    EXPECT_EQ(LinkCompanionServer::pinLoginPauseText(90s, QuorLanguage::tr),
              "Ağdan çok fazla yanlış PIN girildi; PIN ile eşleştirme 2 dakika duraklatıldı.");

    // During the pause, token login, an open route, and the already paired address with its PIN
    // are all still answered.
    EXPECT_EQ(status("127.0.0.50", "X-Corvane-Token: " + std::string(kToken) + "\r\n").status, "200 OK");
    EXPECT_EQ(roundTrip(port_, "GET /api/v1/health HTTP/1.1\r\n\r\n", "127.0.0.50").status, "200 OK");
    EXPECT_EQ(status("127.0.0.2", kPINHeader).status, "200 OK");

    // A new PIN ends the pause.
    server_->updateConfiguration(std::nullopt, scratch_ / "downloads", true, "654321", kToken);
    EXPECT_EQ(server_->pinLoginPausedFor(), std::nullopt);
    EXPECT_EQ(status("127.0.0.50", "X-Corvane-Pin: 654321\r\n").status, "200 OK");
}

// ---- held connections from many addresses -------------------------------------------

// Connections that the attacker's addresses hold, each in one state, while an honest peer asks for health.
class HeldConnectionTest : public CompanionServerTest {
protected:
    // `perAddress` connections from each of `addresses` loopback addresses (127.0.0.10 on), each sent `bytes`.
    void hold(int addresses, int perAddress, const std::string& bytes) {
        for (int a = 0; a < addresses; ++a) {
            const std::string address = "127.0.0." + std::to_string(10 + a);
            for (int i = 0; i < perAddress; ++i) {
                held_.push_back(std::make_unique<TestConnection>(port_, address.c_str()));
                held_.back()->send(bytes);
            }
        }
    }
    // Requires the health answer both to succeed and to arrive within 1 s, so a request that only
    // gets in after some slow timeout still fails.
    void expectHealthAnswered(const char* address) {
        const auto asked = Clock::now();
        EXPECT_EQ(roundTrip(port_, "GET /api/v1/health HTTP/1.1\r\n\r\n", address).status, "200 OK");
        EXPECT_LT(Clock::now() - asked, 1s);
    }
    std::vector<std::unique_ptr<TestConnection>> held_;
};

TEST_F(HeldConnectionTest, AnsweredConnectionsWhosePeersSayNothingMoreMakeRoom) {
    startServer(true, [](CompanionServerOptions& options) {
        // Two addresses with four connections each fill the table of 8 exactly.
        options.maxConnections = 8;
        options.maxConnectionsPerAddress = 4;
    });
    hold(2, 4, "GET /api/v1/health HTTP/1.1\r\n\r\n");
    // Every one has its answer: the table is full of answered connections that are not closed.
    for (auto& connection : held_) ASSERT_FALSE(connection->receiveUntil("}", 5s).empty());
    // A third address still gets in, so answered connections that are waiting for another request
    // can be displaced.
    expectHealthAnswered("127.0.0.2");
}

TEST_F(HeldConnectionTest, AddressesOverTheirShareLoseTheirOldestBusyConnection) {
    // Authentication is off, so the unauthenticated POSTs below go on to read their bodies; with a
    // fair share of 2, both addresses, holding 4 each, are over their share.
    startServer(false, [](CompanionServerOptions& options) {
        options.maxConnections = 8;
        options.maxConnectionsPerAddress = 4;
        options.fairShareOfConnections = 2;
    });
    // Bodies trickling in: each connection is busy reading one.
    hold(2, 4, "POST /api/v1/clipboard HTTP/1.1\r\nContent-Length: 1000\r\n\r\n{\"text\":");
    std::this_thread::sleep_for(200ms);
    expectHealthAnswered("127.0.0.2");
    // Only the oldest busy connection overall, held_[0], is closed to make room; the other seven,
    // including the second address's first, stay open.
    EXPECT_TRUE(held_[0]->waitForClose(1s));
    for (std::size_t i = 1; i < held_.size(); ++i) EXPECT_FALSE(held_[i]->waitForClose(1ms)) << i;
}

TEST_F(HeldConnectionTest, OneNetworkHoldsAtMostItsShareOfTheTable) {
    // The per-network limit of 8 is reached by two addresses in the same network, each within its
    // per-address limit of 4.
    startServer(true, [](CompanionServerOptions& options) {
        options.maxConnectionsPerAddress = 4;
        options.maxConnectionsPerNetwork = 8;
    });
    // Event streams are busy and within each address's share: nothing of them may be displaced.
    hold(2, 4, "GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
    for (auto& connection : held_) {
        ASSERT_EQ(connection->receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());
    }
    TestConnection sameNetwork(port_, "127.0.0.2");
    sameNetwork.send("GET /api/v1/health HTTP/1.1\r\n\r\n");
    // Closed with no answer bytes, because none of the eight streams may be displaced for it.
    EXPECT_EQ(sameNetwork.receiveAll(2s).bytes, "");
    // Another network still gets in.
    expectHealthAnswered("127.0.1.2");
}

// ---- unread answers -----------------------------------------------------------------

class UnreadAnswerTest : public CompanionServerTest {
protected:
    // Fifty bodies of 520,000 bytes each come to about 26 MB, and every notifications answer must
    // carry all of it.
    void storeLargeNotifications() {
        std::vector<MirroredNotification> list;
        for (int i = 0; i < 50; ++i) {
            list.emplace_back(Uuid::random(), "App", "Title " + std::to_string(i), std::string(520'000, 'a'), "Phone",
                              std::chrono::system_clock::now());
        }
        server_->setRecentNotifications(std::move(list));
    }
    static constexpr const char* kRequest = "GET /api/v1/notifications HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n";
};

TEST_F(UnreadAnswerTest, APeerThatAcceptsNothingIsClosedAfterTheSendDeadline) {
    // sendStallTimeout is 500 ms, so a peer that stops accepting answer bytes for that long is
    // closed.
    startServer(true, [](CompanionServerOptions& options) { options.sendStallTimeout = 500ms; });
    storeLargeNotifications();
    TestConnection stalling(port_);
    stalling.send(kRequest);
    // The peer reads nothing for 2.5 s; the 26 MB answer is larger than the socket buffers can
    // hold, so the server's sending stalls.
    std::this_thread::sleep_for(2500ms);
    const auto answer = stalling.receiveAll(10s);
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_TRUE(answer.closed);
    // Status 200 shows that the head went out, and a body shorter than Content-Length shows the
    // answer was cut off.
    EXPECT_LT(answer.body.size(), std::stoul(answer.headers.at("content-length")));

}

TEST_F(UnreadAnswerTest, UnreadAnswersShareTheStoredListInsteadOfCopyingIt) {
    startServer();
    storeLargeNotifications();
    const auto before = residentBytes();
    std::vector<std::unique_ptr<TestConnection>> stalling;
    // Eight peers each ask for the 26 MB list and never read it, so eight answers are pending at
    // once.
    for (int i = 0; i < 8; ++i) {
        stalling.push_back(std::make_unique<TestConnection>(port_));
        stalling.back()->send(kRequest);
    }
    std::this_thread::sleep_for(1s);
    // A copy per client would be 8 x 26 MB.
    EXPECT_LT(residentBytes(), before + 64 * 1024 * 1024);
}

// ---- host names ---------------------------------------------------------------------

TEST_F(CompanionServerTest, ProtectedRoutesAnswerOnlyToTheServersOwnHostNames) {
    char machine[256] = {};
    // The buffer is zeroed and one byte is held back, so the name is always zero-terminated even
    // if it gets truncated.
    ASSERT_EQ(::gethostname(machine, sizeof machine - 1), 0);
    // The host check is run in both modes to show it applies whether or not authentication is
    // required.
    for (bool requireAuth : {true, false}) {
        // desk.example is added to the names the server accepts, next to loopback, IP literals and
        // the machine's own names.
        startServer(requireAuth, [](CompanionServerOptions& options) { options.allowedHostNames = {"desk.example"}; });
        const std::string port = ":" + std::to_string(port_);
        const struct {
            std::string host;
            std::string origin;
            std::string status;
        } cases[] = {
            {"evil.example" + port, "http://evil.example" + port, "421 Misdirected Request"},
            {"evil.example" + port, "", "421 Misdirected Request"},
            {"127.0.0.1.evil.example", "", "421 Misdirected Request"},
            {"localhost" + port, "http://localhost" + port, "200 OK"},
            {"localhost" + port, "http://LOCALHOST" + port, "200 OK"},
            {"LocalHost.", "", "200 OK"},
            {"192.168.1.5" + port, "", "200 OK"},
            {"[::1]" + port, "http://[::1]" + port, "200 OK"},
            {"Desk.Example" + port, "", "200 OK"},
            {std::string(machine) + port, "", "200 OK"},
            {std::string(machine) + ".local" + port, "", "200 OK"},
        };
        for (const auto& c : cases) {
            // kPINHeader ends its own line, so the status route's credential check passes and only
            // the host name decides the answer.
            std::string request = "GET /api/v1/status HTTP/1.1\r\nHost: " + c.host + "\r\n" + kPINHeader;
            if (!c.origin.empty()) request += "Origin: " + c.origin + "\r\n";
            const auto answer = roundTrip(port_, request + "\r\n");
            EXPECT_EQ(answer.status, c.status) << c.host << " " << c.origin;
            if (c.status.starts_with("421")) {
                EXPECT_EQ(answer.body, R"({"error":"Unknown host name"})");
            }
        }
        // Open routes answer whatever the name.
        EXPECT_EQ(roundTrip(port_, "GET /api/v1/health HTTP/1.1\r\nHost: evil.example\r\n\r\n").status, "200 OK");
        // Destroys this pass's server before the next pass starts one with the other
        // authentication mode.
        server_.reset();
    }
}

// ---- graceful ends ------------------------------------------------------------------

TEST_F(CompanionServerTest, PipelinedBytesAfterTheHeadDoNotResetTheAnswer) {
    startServer();
    TestConnection connection(port_);
    // After the first head come 5000 more bytes that the server never reads; closing a socket with
    // unread received data makes the kernel send a reset, which could destroy the answer before
    // the peer reads it.
    connection.send("GET /api/v1/health HTTP/1.1\r\n\r\nGET /api/v1/health HTTP/1.1\r\nX-Filler: " +
                    std::string(5000, 'x') + "\r\n\r\n");
    const auto answer = connection.receiveAll();
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_TRUE(answer.closed);
    EXPECT_FALSE(answer.reset);
}

TEST_F(CompanionServerTest, StopDeliversWhatTheStreamsWereLastTold) {
    // The 16 MB queue limit lets the 8 MB event below be queued, so the stream is not closed for
    // overflow.
    startServer(true, [](CompanionServerOptions& options) { options.streamQueueLimit = 16 * 1024 * 1024; });
    TestConnection stream(port_);
    stream.send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
    ASSERT_EQ(stream.receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());
    // Enough queued ahead of the last event that it cannot have gone out before the stop.
    server_->setLatestOutgoingClipboard(std::string(8'000'000, 'c'));
    std::this_thread::sleep_for(100ms);
    server_->setDisplayStreamingActive(false);
    // stop runs on another thread, so this thread can drain the 8 MB while stop is in progress.
    auto stopping = std::async(std::launch::async, [&] { server_->stop(); });
    const auto rest = stream.receiveAll(5s);
    stopping.get();
    EXPECT_TRUE(rest.closed);
    // The stream must end with the last event that was queued, showing that stop sends what is
    // queued before it closes the stream.
    EXPECT_TRUE(rest.bytes.ends_with("event: display\ndata: {\"streaming\":false}\n\n")) << rest.bytes.size();
}

// ---- deeply nested bodies -----------------------------------------------------------

TEST(CompanionPostNesting, CountsArraysAndObjectsOutsideStrings) {
    const struct {
        std::string body;
        std::size_t limit;
        bool deeper;
    } cases[] = {
        {"{}", 1, false},
        {"{\"a\":[]}", 1, true},
        {"{\"a\":\"[[[[\"}", 1, false},
        {"{\"a\":\"\\\"[[\"}", 1, false},
        {"[[],[],[]]", 2, false},
        {std::string(65, '[') + std::string(65, ']'), 64, true},
        {std::string(64, '[') + std::string(64, ']'), 64, false},
        {"]]]][", 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(postmembers::nestsDeeperThan(c.body, c.limit), c.deeper) << c.body;
}

TEST_F(CompanionServerTest, BodiesNestedDeeperThan64LevelsAreRefusedBeforeParsing) {
    startServer();
    const auto nested = [](std::size_t levels) {
        // The outer object is one level, and levels - 1 arrays nest inside it, so nested(64) is 64
        // levels deep and nested(65) is 65.
        return R"({"text":"x","extra":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_EQ(postClipboard(port_, nested(64)).status, "200 OK");
    const auto refused = postClipboard(port_, nested(65));
    EXPECT_EQ(refused.status, "400 Bad Request");
    EXPECT_EQ(refused.body, R"({"error":"Invalid JSON clipboard payload"})");

    // A million levels are refused within 2 s, which shows the depth count rejects the body before
    // any parser recurses into it.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const auto started = Clock::now();
    EXPECT_EQ(postClipboard(port_, deep).status, "400 Bad Request");
    EXPECT_LT(Clock::now() - started, 2s);
}

}  // namespace
}  // namespace corvane::testing
