/*
 * Exercises the server's wireless display: the exact MJPEG head and per-frame part bytes, the
 * viewer page, and the stream and snapshot routes. Viewer parses parts from a TestConnection
 * incrementally, keeping partial bytes in pending_ between calls. DisplayStreamTest adds
 * publishing and bounded waits on top of the shared fixture. The tests cover switching streaming
 * on and off, credentials, the snapshot as the latest frame, repeats for a still screen, the
 * eight-viewer cap, a stalled viewer skipping frames, stop and restart, and frames published from
 * another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionServerFixture.hpp"
#include "core/companion/display/CompanionDisplayStream.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Each Viewer sends this request, which carries a PIN header, as soon as it is constructed.
const std::string kViewerRequest =
    "GET /stream/display.mjpg HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Corvane-Pin: 123456\r\n\r\n";
// The body of every 503 answer on the display routes.
const std::string kNotActive = R"({"error":"Wireless display stream is not active"})";

// Views the string's bytes without copying, so the span is valid only while `text` lives.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A stand-in for a JPEG image: the server never looks inside. Numbered, and
// padded to `size` so that large frames fill the socket buffers.
std::string frame(int number, std::size_t size = 64) {
    // A frame is the text "frame <n>;" padded with the letter for n mod 26. For example, frame(1)
    // is "frame 1;" followed by 56 'b's, 64 bytes in all. A size smaller than the prefix leaves
    // the prefix whole.
    std::string bytes = "frame " + std::to_string(number) + ";";
    bytes.resize(std::max(size, bytes.size()), static_cast<char>('a' + number % 26));
    return bytes;
}

// Skips the 6 characters of "frame " and reads up to the ';', so "frame 12;mmm" gives 12.
int frameNumber(const std::string& image) { return std::stoi(image.substr(6, image.find(';') - 6)); }

// The exact bytes the server sends for one image, used to compare whole sends.
std::string part(const std::string& image) { return CompanionDisplayStream::framePart(bytesOf(image)); }

// A browser watching the display stream.
class Viewer {
public:
    explicit Viewer(std::uint16_t port) : connection_(port) { connection_.send(kViewerRequest); }

    // The answer head, read once.
    std::string head() { return connection_.receive(CompanionDisplayStream::head().size(), 5s); }
    // The image of the next part, or nothing when no whole part came within `wait`.
    // Bytes of a part that is not complete yet stay for the next call.
    std::optional<std::string> nextImage(std::chrono::milliseconds wait = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (true) {
            // Until a part head's blank line is buffered, the loop reads up to and including the
            // next "\r\n\r\n".
            const auto headEnd = pending_.find("\r\n\r\n");
            std::size_t missing = 0;
            if (headEnd != std::string::npos) {
                constexpr std::string_view partStart = "Content-Type: image/jpeg\r\nContent-Length: ";
                constexpr std::string_view partEnd = "\r\n--corvaneframe\r\n";
                // Anything other than a part head here means the reader is out of step with the
                // stream, so it stops.
                if (!pending_.starts_with(partStart)) return std::nullopt;
                const auto length = static_cast<std::size_t>(std::stoul(pending_.substr(partStart.size())));
                // A whole part is its head, the 4-byte blank line, the image and the 18-byte
                // boundary line. For a 64-byte image the head ends at 44, so the part totals 44 +
                // 4 + 64 + 18 = 130 bytes.
                const std::size_t total = headEnd + 4 + length + partEnd.size();
                if (pending_.size() >= total) {
                    // The boundary must follow the image exactly; otherwise Content-Length and the
                    // bytes disagree.
                    if (pending_.compare(total - partEnd.size(), partEnd.size(), partEnd) != 0) return std::nullopt;
                    std::string image = pending_.substr(headEnd + 4, length);
                    pending_.erase(0, total);
                    return image;
                }
                // Only the missing bytes are requested, so no bytes of a following part are
                // consumed early.
                missing = total - pending_.size();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            const std::string more =
                missing > 0 ? connection_.receive(missing, left) : connection_.receiveUntil("\r\n\r\n", left);
            // When nothing more arrives by the deadline or the connection closes, the call returns
            // nothing, and the buffered bytes stay for the next call.
            if (more.empty()) return std::nullopt;
            pending_ += more;
        }
    }
    TestConnection& connection() { return connection_; }

private:
    TestConnection connection_;
    std::string pending_;
};

class DisplayStreamTest : public CompanionServerTest {
protected:
    void publish(const std::string& image) { server_->publishDisplayFrame(bytesOf(image)); }

    // Publishes `image` again and again until every viewer has received it (bounded).
    // Needed where a viewer has just been sent something: until the server has seen
    // that send complete, the viewer skips new frames, by design. Every image read
    // on the way is added to `received`, when given.
    bool publishUntilReceived(const std::vector<Viewer*>& viewers, const std::string& image,
                              std::vector<std::string>* received = nullptr) {
        // Each round publishes once, then drains every viewer that has not yet seen the image,
        // with 20 ms waits, until it reads that image or reads nothing. Older frames and repeats
        // read on the way do not count. The loop gives up after 10 s.
        std::vector<bool> arrived(viewers.size(), false);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            publish(image);
            bool all = true;
            for (std::size_t i = 0; i < viewers.size(); ++i) {
                while (!arrived[i]) {
                    const auto next = viewers[i]->nextImage(20ms);
                    if (!next) break;
                    if (received) received->push_back(*next);
                    arrived[i] = *next == image;
                }
                all = all && arrived[i];
            }
            if (all) return true;
        }
        return false;
    }

    // Waits (bounded) until the server counts `count` viewers.
    bool waitForViewerCount(std::size_t count) {
        // Polls every 10 ms, up to 500 times, for about five seconds in all.
        for (int i = 0; i < 500 && server_->connectedDisplayViewerCount() != count; ++i) std::this_thread::sleep_for(10ms);
        return server_->connectedDisplayViewerCount() == count;
    }
};

// ---- the bytes on the wire ----------------------------------------------------------------

TEST(CompanionDisplayStreamTest, HeadAndFramePartAreExact) {
    // The head ends with the first boundary line, so each part starts directly with its own
    // headers.
    EXPECT_EQ(CompanionDisplayStream::head(),
              "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=corvaneframe\r\n"
              "Cache-Control: no-cache, no-store\r\nPragma: no-cache\r\nConnection: close\r\n\r\n--corvaneframe\r\n");
    // The 22 bytes contain CRLFs and the boundary text itself. Parts are framed by Content-Length
    // alone, so imageOf must still return them intact.
    const std::string image("\xFF\xD8\r\n\r\n--corvaneframe\xFF\xD9", 22);
    EXPECT_EQ(part(image),
              "Content-Type: image/jpeg\r\nContent-Length: 22\r\n\r\n" + image + "\r\n--corvaneframe\r\n");
    EXPECT_EQ(CompanionDisplayStream::imageOf(part(image)), image);
    EXPECT_EQ(CompanionDisplayStream::imageOf(part("x")), "x");
}

TEST(LinkWebPortalHTMLTest, ViewerPageEscapesTheHostNameEverywhere) {
    // An existing entity is escaped again, so &amp; becomes &amp;amp;.
    EXPECT_EQ(LinkWebPortalHTML::escapeHTML(R"(<a href="x">&amp;</a>)"),
              "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;");
    const std::string page = LinkWebPortalHTML::renderDisplayViewer(R"(Ayşe's "Desk" <&>)");
    EXPECT_NE(page.find("<title>Corvane Wireless Display — Ayşe's &quot;Desk&quot; &lt;&amp;&gt;</title>"),
              std::string::npos);
    EXPECT_NE(page.find("&middot; Ayşe's &quot;Desk&quot; &lt;&amp;&gt;</span>"), std::string::npos);
    EXPECT_EQ(page.find("<&>"), std::string::npos);
    for (const char* piece : {"id=\"stream\"", "alt=\"Corvane Wireless Display Stream\"", "id=\"hud\"", "id=\"backBtn\"",
                              "id=\"statusMsg\"", "Connecting to PC Wireless Display stream...",
                              "Start Wireless Display in Corvane on PC to stream... retrying", "/stream/display.mjpg",
                              "setTimeout(startStream,2000)", "corvane_token", "corvane_pin", "#061118"}) {
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    }
}

// ---- routes -----------------------------------------------------------------------------------

TEST_F(DisplayStreamTest, StreamAndSnapshotAnswer503UntilThereIsSomethingToShow) {
    // With streaming off, both routes answer 503 with the JSON error and close the connection.
    startServer();
    for (const char* target : {"/stream/display.mjpg", "/api/v1/display/snapshot.jpg"}) {
        const auto answer = get(port_, target, kPINHeader);
        EXPECT_EQ(answer.status, "503 Service Unavailable") << target;
        EXPECT_EQ(answer.body, kNotActive) << target;
        EXPECT_TRUE(answer.closed);
    }
    publish(frame(1));  // while off: not kept
    server_->setDisplayStreamingActive(true);
    // Turning streaming on is not enough for a snapshot: the frame published while off was
    // dropped.
    const auto snapshot = get(port_, "/api/v1/display/snapshot.jpg", kPINHeader);
    EXPECT_EQ(snapshot.status, "503 Service Unavailable");
    EXPECT_EQ(snapshot.body, kNotActive);

    // Live without a frame: the viewer gets the head alone, then the first frame.
    Viewer viewer(port_);
    EXPECT_EQ(viewer.head(), CompanionDisplayStream::head());
    // Nothing follows the head within 200 ms until a frame is published.
    EXPECT_EQ(viewer.connection().receive(1, 200ms), "");
    EXPECT_TRUE(publishUntilReceived({&viewer}, frame(2)));
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 1u);
}

TEST_F(DisplayStreamTest, DisplayRoutesNeedCredentialsButTheViewerPageDoesNot) {
    startServer();
    server_->setDisplayStreamingActive(true);
    publish(frame(1));
    // No credentials and a wrong PIN are refused, while a token in the query string is accepted.
    EXPECT_EQ(get(port_, "/stream/display.mjpg").status, "401 Unauthorized");
    EXPECT_EQ(get(port_, "/api/v1/display/snapshot.jpg?pin=000000").status, "401 Unauthorized");
    EXPECT_EQ(get(port_, std::string("/api/v1/display/snapshot.jpg?token=") + kToken).status, "200 OK");

    // Changes the host name, so the page must match a fresh rendering with the new name escaped.
    server_->updateConfiguration(R"(<Desk & "Co">)", scratch_, true, kPIN, kToken);
    // The viewer page is served without checking the token, with or without a trailing slash.
    const auto page = get(port_, "/display?token=whatever");
    EXPECT_EQ(page.status, "200 OK");
    EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.body, LinkWebPortalHTML::renderDisplayViewer(R"(<Desk & "Co">)"));
    EXPECT_EQ(get(port_, "/display/").body, page.body);
}

TEST_F(DisplayStreamTest, SnapshotIsTheLatestFrame) {
    startServer();
    server_->setDisplayStreamingActive(true);
    publish(frame(1));
    publish(frame(2, 300 * 1024));
    server_->publishDisplayFrame({});  // an empty buffer changes nothing
    const auto snapshot = get(port_, "/api/v1/display/snapshot.jpg", kPINHeader);
    EXPECT_EQ(snapshot.status, "200 OK");
    EXPECT_EQ(snapshot.headers.at("content-type"), "image/jpeg");
    // Content-Length is exactly the 300 KiB of the latest frame; the earlier frame and the empty
    // publish leave no trace.
    EXPECT_EQ(snapshot.headers.at("content-length"), std::to_string(300 * 1024));
    EXPECT_EQ(snapshot.body, frame(2, 300 * 1024));
    EXPECT_TRUE(snapshot.closed);
}

TEST_F(DisplayStreamTest, ViewerGetsTheHeadAndTheLatestFrameInItsFirstSend) {
    startServer();
    server_->setDisplayStreamingActive(true);
    publish(frame(1));
    publish(frame(2));
    Viewer viewer(port_);
    // One send: the head and the part arrive together, nothing before or between.
    EXPECT_EQ(viewer.connection().receive(CompanionDisplayStream::head().size() + part(frame(2)).size(), 5s),
              std::string(CompanionDisplayStream::head()) + part(frame(2)));
    // publishUntilReceived is needed because the viewer skips new frames until the server sees its
    // first send complete.
    EXPECT_TRUE(publishUntilReceived({&viewer}, frame(3)));
}

TEST_F(DisplayStreamTest, StillScreenRepeatsTheLatestFrameSoBrowsersDrawIt) {
    // A 20 ms repeat interval makes the repeats of the latest frame arrive quickly.
    startServer(true, [](CompanionServerOptions& options) { options.displayRepeatInterval = 20ms; });
    server_->setDisplayStreamingActive(true);
    Viewer early(port_);
    ASSERT_EQ(early.head(), CompanionDisplayStream::head());
    // No frame yet: nothing to repeat.
    EXPECT_EQ(early.connection().receive(1, 100ms), "");
    publish(frame(1));
    Viewer late(port_);
    ASSERT_EQ(late.head(), CompanionDisplayStream::head());
    // Nothing more is published: both keep getting the latest frame.
    for (Viewer* viewer : {&early, &late}) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(viewer->nextImage(), frame(1));
    }
    // A new frame replaces what is repeated from the moment it is published.
    EXPECT_TRUE(publishUntilReceived({&early, &late}, frame(2)));
    for (Viewer* viewer : {&early, &late}) {
        for (int i = 0; i < 2; ++i) EXPECT_EQ(viewer->nextImage(), frame(2));
    }
    server_->setDisplayStreamingActive(false);
    EXPECT_TRUE(early.connection().waitForClose(5s));
}

// The cap is eight viewers. Any one of the nine may be the one closed, so each viewer is given 200
// ms to close and the ones still open are collected.
TEST_F(DisplayStreamTest, NinthViewerDisplacesOneOfTheEight) {
    startServer();
    server_->setDisplayStreamingActive(true);
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 9; ++i) {
        viewers.push_back(std::make_unique<Viewer>(port_));
        ASSERT_EQ(viewers.back()->head(), CompanionDisplayStream::head()) << i;
    }
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 8u);
    std::vector<Viewer*> open;
    for (auto& viewer : viewers) {
        if (!viewer->connection().waitForClose(200ms)) open.push_back(viewer.get());
    }
    EXPECT_EQ(open.size(), 8u);
    EXPECT_TRUE(publishUntilReceived(open, frame(7)));
}

TEST_F(DisplayStreamTest, ViewerThatStopsReadingMissesFramesWhileTheOthersGetThem) {
    startServer();
    server_->setDisplayStreamingActive(true);
    Viewer stalled(port_);
    Viewer reading(port_);
    ASSERT_EQ(stalled.head(), CompanionDisplayStream::head());
    ASSERT_EQ(reading.head(), CompanionDisplayStream::head());

    // Frames far larger than what the socket buffers hold, each published until
    // the reading viewer has it (a frame that comes while its previous part is
    // still going out is skipped, by design).
    constexpr int kFrames = 48;
    constexpr std::size_t kFrameSize = 1024 * 1024;
    std::vector<std::string> received;
    // 48 frames of 1 MiB are each published until the reading viewer gets them. Every image read
    // on the way is collected to check the order.
    for (int n = 0; n < kFrames; ++n) ASSERT_TRUE(publishUntilReceived({&reading}, frame(n, kFrameSize), &received)) << n;
    std::vector<int> seen;
    for (const auto& image : received) seen.push_back(frameNumber(image));
    // A viewer never receives an older frame after a newer one.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), kFrames - 1);

    // The stalled viewer was not dropped, and what waits for it is what the
    // socket buffers hold plus the one part in flight, never a queue of frames.
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 2u);
    std::vector<int> stalledSeen;
    while (const auto received = stalled.nextImage(1s)) stalledSeen.push_back(frameNumber(*received));
    ASSERT_FALSE(stalledSeen.empty());
    // Fewer than 24 of the 48 frames reached the stalled viewer, so frames were not queued for it.
    EXPECT_LT(stalledSeen.size(), static_cast<std::size_t>(kFrames / 2));
    EXPECT_TRUE(std::is_sorted(stalledSeen.begin(), stalledSeen.end()));
    // Reading again, it gets frames again.
    EXPECT_TRUE(publishUntilReceived({&stalled, &reading}, frame(1000)));
}

TEST_F(DisplayStreamTest, SwitchingOffClosesViewersForgetsTheFrameAndTellsEventStreams) {
    startServer();
    // An event stream is opened first, so it sees both display switch events.
    TestConnection events(port_);
    events.send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
    ASSERT_EQ(events.receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());

    server_->setDisplayStreamingActive(true);
    EXPECT_EQ(events.receiveUntil("\n\n", 5s), CompanionEventStream::event("display", R"({"streaming":true})"));
    // The health route reports the mode without credentials.
    EXPECT_EQ(nlohmann::json::parse(get(port_, "/api/v1/health").body)["displayStreaming"], true);
    publish(frame(1));
    Viewer first(port_), second(port_);
    ASSERT_EQ(first.head(), CompanionDisplayStream::head());
    ASSERT_EQ(second.head(), CompanionDisplayStream::head());
    EXPECT_EQ(first.nextImage(), frame(1));

    server_->setDisplayStreamingActive(false);
    EXPECT_TRUE(first.connection().waitForClose(2s));
    EXPECT_TRUE(second.connection().waitForClose(2s));
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 0u);
    EXPECT_EQ(events.receiveUntil("\n\n", 5s), CompanionEventStream::event("display", R"({"streaming":false})"));
    EXPECT_EQ(get(port_, "/api/v1/display/snapshot.jpg", kPINHeader).status, "503 Service Unavailable");
    EXPECT_EQ(get(port_, "/stream/display.mjpg", kPINHeader).status, "503 Service Unavailable");
    EXPECT_EQ(nlohmann::json::parse(get(port_, "/api/v1/status", kPINHeader).body)["displayStreaming"], false);

    // Every call is news, changed or not.
    server_->setDisplayStreamingActive(false);
    EXPECT_EQ(events.receiveUntil("\n\n", 5s), CompanionEventStream::event("display", R"({"streaming":false})"));
    // A capture that ended on its own says why, as JSON text.
    server_->setDisplayStreamingActive(false, "Sharing \"stopped\"");
    EXPECT_EQ(events.receiveUntil("\n\n", 5s),
              CompanionEventStream::event("display", R"({"reason":"Sharing \"stopped\"","streaming":false})"));
}

// A frame published after switching off must not become the snapshot, nor the first frame after
// switching back on.
TEST_F(DisplayStreamTest, FrameArrivingAfterSwitchOffIsNotKept) {
    startServer();
    server_->setDisplayStreamingActive(true);
    publish(frame(1));
    server_->setDisplayStreamingActive(false);
    publish(frame(2));  // the capture's last frame, late
    EXPECT_EQ(get(port_, "/api/v1/display/snapshot.jpg", kPINHeader).status, "503 Service Unavailable");

    // Back on, nothing old is shown: the first viewer waits for a fresh frame.
    server_->setDisplayStreamingActive(true);
    EXPECT_EQ(get(port_, "/api/v1/display/snapshot.jpg", kPINHeader).status, "503 Service Unavailable");
    Viewer viewer(port_);
    EXPECT_EQ(viewer.head(), CompanionDisplayStream::head());
    EXPECT_EQ(viewer.connection().receive(1, 200ms), "");
}

TEST_F(DisplayStreamTest, ViewersOutliveTheIdleRuleAndLeaveWhenTheyClose) {
    // With a 100 ms idle timeout, viewers survive 600 ms without any frame, so the idle rule does
    // not apply to them.
    startServer(true, [](CompanionServerOptions& options) { options.idleTimeout = 100ms; });
    server_->setDisplayStreamingActive(true);
    auto leaving = std::make_unique<Viewer>(port_);
    Viewer staying(port_);
    ASSERT_EQ(leaving->head(), CompanionDisplayStream::head());
    ASSERT_EQ(staying.head(), CompanionDisplayStream::head());
    std::this_thread::sleep_for(600ms);  // several idle periods without a frame
    EXPECT_TRUE(publishUntilReceived({&staying, leaving.get()}, frame(1)));

    leaving.reset();
    // Closing the client's side removes the viewer from the count.
    EXPECT_TRUE(waitForViewerCount(1));
    EXPECT_TRUE(publishUntilReceived({&staying}, frame(2)));
}

TEST_F(DisplayStreamTest, ViewersCountAgainstTheConnectionLimit) {
    // Two viewers fill a limit of two, so a third plain connection is closed.
    startServer(true, [](CompanionServerOptions& options) { options.maxConnections = 2; });
    server_->setDisplayStreamingActive(true);
    Viewer first(port_), second(port_);
    ASSERT_EQ(first.head(), CompanionDisplayStream::head());
    ASSERT_EQ(second.head(), CompanionDisplayStream::head());
    TestConnection third(port_);
    EXPECT_TRUE(third.waitForClose(2s));
}

TEST_F(DisplayStreamTest, StopClosesViewersAndARestartBeginsWithoutThem) {
    startServer();
    server_->setDisplayStreamingActive(true);
    publish(frame(1));
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 8; ++i) {
        viewers.push_back(std::make_unique<Viewer>(port_));
        ASSERT_EQ(viewers.back()->head(), CompanionDisplayStream::head());
    }
    server_->stop();
    for (auto& viewer : viewers) EXPECT_TRUE(viewer->connection().waitForClose(2s));
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 0u);

    // The display mode and its frame survive a restart; the viewers do not.
    port_ = server_->start(0, false, recordingCallbacks());
    EXPECT_EQ(server_->connectedDisplayViewerCount(), 0u);
    EXPECT_EQ(get(port_, "/api/v1/display/snapshot.jpg", kPINHeader).body, frame(1));
    Viewer viewer(port_);
    EXPECT_EQ(viewer.head(), CompanionDisplayStream::head());
    EXPECT_EQ(viewer.nextImage(), frame(1));
}

TEST_F(DisplayStreamTest, FramesFromAnotherThreadWhileViewersComeAndGo) {
    startServer();
    server_->setDisplayStreamingActive(true);
    std::atomic<bool> done{false};
    // Publishes 16 KiB frames about every millisecond while viewers open and close on the test
    // thread.
    std::thread capture([&] {
        for (int n = 0; !done; ++n) {
            publish(frame(n, 16 * 1024));
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 20; ++i) {
        Viewer viewer(port_);
        EXPECT_EQ(viewer.head(), CompanionDisplayStream::head()) << i;
        const auto first = viewer.nextImage();  // the latest frame rides with the head
        const auto second = viewer.nextImage();
        ASSERT_TRUE(first && second) << i;
        // The second part is a newer frame than the one that rode with the head.
        EXPECT_LT(frameNumber(*first), frameNumber(*second)) << i;
    }
    done = true;
    capture.join();
    // Every Viewer has been destroyed by now, so the count must drain to zero.
    EXPECT_TRUE(waitForViewerCount(0));
}

}  // namespace
}  // namespace corvane::testing
