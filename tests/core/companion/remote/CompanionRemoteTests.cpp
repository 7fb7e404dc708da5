// Remote actions over real sockets: the body rules, the answers with and
// without a handler, and a slow handler that must not hold up other requests.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionServerFixture.hpp"
#include "core/companion/remote/CompanionRemotePost.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Builds a raw POST to the remote endpoint carrying the PIN and device headers. Extra headers go
// before Content-Length, which is the body's byte count.
RawAnswer postRemote(std::uint16_t port, const std::string& body, std::string_view headers = {}) {
    return roundTrip(port, "POST /api/v1/remote HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nX-Corvane-Device: Pixel\r\n" +
                               std::string(headers) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                               body);
}

// Parsing with exceptions off yields a discarded value for a bad body instead of throwing. A
// mismatch is then reported as a failed comparison rather than aborting the test.
nlohmann::json jsonBody(const RawAnswer& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

// Action names match only in their exact case. The sender is taken as sent, spaces or empty
// included, and falls back only when it is not a string.
TEST(CompanionRemotePostTest, AcceptsOnlyTheExactRawValues) {
    const struct {
        std::string body;
        std::optional<std::string> action;
        std::string sender;
    } cases[] = {
        {R"({"action":"playPause"})", "playPause", "Fallback"},
        {R"({"action":"slidePrev","sender":" Ali "})", "slidePrev", " Ali "},
        {R"({"action":"volumeUp","sender":""})", "volumeUp", ""},
        {R"({"action":"volumeUp","sender":7})", "volumeUp", "Fallback"},
        {R"({"action":"PlayPause"})", std::nullopt, ""},
        {R"({"action":"shutdown"})", std::nullopt, ""},
        {R"({"action":1})", std::nullopt, ""},
        {R"(["playPause"])", std::nullopt, ""},
        {"", std::nullopt, ""},
        {R"({"action":"playPause")", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto post = CompanionRemotePost::parse(c.body, "Fallback");
        // The rejected bodies are another case, an unknown name, a non-string action, a
        // non-object, and empty or truncated input. Their sender column is never checked.
        ASSERT_EQ(post.has_value(), c.action.has_value()) << c.body;
        if (!post) continue;
        EXPECT_EQ(post->action.rawValue(), *c.action);
        EXPECT_EQ(post->sender, c.sender);
    }
}

TEST_F(CompanionServerTest, WithoutAHandlerRemoteActionsAreAcknowledged) {
    startServer();
    // With no remoteHandler_ set, a known action is answered 200 with the detail "Handled
    // <action>".
    const auto answer = postRemote(port_, R"({"action":"nextTrack"})");
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"status", "ok"}, {"action", "nextTrack"}, {"detail", "Handled nextTrack"}}));
    // Case matters here too, so "NextTrack" is refused with 400.
    const auto refused = postRemote(port_, R"({"action":"NextTrack"})");
    EXPECT_EQ(refused.status, "400 Bad Request");
    EXPECT_EQ(jsonBody(refused), (nlohmann::json{{"error", "Unsupported remote action"}}));
    // The PIN check wins over the body check: "{}" has no action, yet the answer is 401.
    EXPECT_EQ(roundTrip(port_, "POST /api/v1/remote HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}").status, "401 Unauthorized");
}

TEST_F(CompanionServerTest, TheHandlersResultIsTheAnswer) {
    // The handler runs on a server thread, so received is guarded by a mutex that the test also
    // takes before reading.
    std::mutex calls;
    std::vector<std::pair<std::string, std::string>> received;
    remoteHandler_ = [&](MacRemoteAction action, const std::string& sender) {
        std::lock_guard lock(calls);
        received.emplace_back(action.rawValue(), sender);
        // A true result is answered 200 with status ok and a false one 500 with status error.
        // Either way the detail is the handler's message.
        if (action == MacRemoteAction::volumeUp) return MacRemoteExecutionResult{true, "Volume 58%"};
        return MacRemoteExecutionResult{false, "Could not create keyboard event for Next Slide (Right Arrow)"};
    };
    startServer();
    const auto done = postRemote(port_, R"({"action":"volumeUp"})");
    EXPECT_EQ(done.status, "200 OK");
    EXPECT_EQ(jsonBody(done), (nlohmann::json{{"status", "ok"}, {"action", "volumeUp"}, {"detail", "Volume 58%"}}));
    const auto failed = postRemote(port_, R"({"action":"slideNext","sender":"Tablet"})");
    EXPECT_EQ(failed.status, "500 Internal Server Error");
    EXPECT_EQ(jsonBody(failed), (nlohmann::json{{"status", "error"},
                                                {"action", "slideNext"},
                                                {"detail", "Could not create keyboard event for Next Slide (Right Arrow)"}}));
    std::lock_guard lock(calls);
    // The first post names no sender, so it gets the X-Corvane-Device header's "Pixel". The second
    // post's body sender "Tablet" is used instead.
    EXPECT_EQ(received, (std::vector<std::pair<std::string, std::string>>{{"volumeUp", "Pixel"}, {"slideNext", "Tablet"}}));
}

TEST_F(CompanionServerTest, ASlowHandlerDoesNotHoldUpOtherRequestsOfItsLoop) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The handler blocks until released or until 5 s pass. It holds its own copy of the shared
    // future.
    remoteHandler_ = [released](MacRemoteAction, const std::string&) {
        released.wait_for(5s);
        return MacRemoteExecutionResult{true, "Muted"};
    };
    // With a single worker thread, a quick health answer shows that the slow handler is not
    // holding that worker.
    startServer(true, [](CompanionServerOptions& options) { options.workerThreads = 1; });
    auto slow = std::async(std::launch::async, [&] { return postRemote(port_, R"({"action":"volumeMute"})"); });
    // Gives the slow request time to reach the handler before the health check.
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(get(port_, "/api/v1/health").status, "200 OK");
    // One second is well under the handler's five-second wait.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    // Releasing lets the slow request finish with the handler's detail "Muted".
    release.set_value();
    EXPECT_EQ(jsonBody(slow.get())["detail"], "Muted");
}

// The owner may go away right after stop(): no handler may still be running then.
TEST_F(CompanionServerTest, StopWaitsForRemoteActionsThatAreRunning) {
    // started tells the test that the handler is running, so stop() is called in the middle of an
    // action.
    std::promise<void> started;
    std::atomic<bool> finished{false};
    remoteHandler_ = [&](MacRemoteAction, const std::string&) {
        started.set_value();
        std::this_thread::sleep_for(300ms);
        finished = true;
        return MacRemoteExecutionResult{true, "Paused"};
    };
    startServer();
    auto answer = std::async(std::launch::async, [&] { return postRemote(port_, R"({"action":"playPause"})"); });
    ASSERT_EQ(started.get_future().wait_for(5s), std::future_status::ready);
    // stop() must not return until the 300 ms handler has set finished.
    server_->stop();
    EXPECT_TRUE(finished);
    // Waits for the client thread before the locals it captures go out of scope.
    answer.wait();
}

}  // namespace
}  // namespace corvane::testing
