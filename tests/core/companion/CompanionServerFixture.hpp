#pragma once

// A real companion server on 127.0.0.1 (reached through the IPv4-mapped form
// of the dual-stack socket), a private log directory, and the callbacks it
// reported, for the socket tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "CompanionTestClient.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "kit/logging/QuorAppLogger.hpp"

namespace corvane::testing {

constexpr const char* kPIN = "123456";
constexpr const char* kToken = "0123456789abcdef01234567";
constexpr const char* kPINHeader = "X-Corvane-Pin: 123456\r\n";

// A clock the test moves by hand, for a server whose options take `function()`.
class ManualClock {
public:
    std::chrono::steady_clock::time_point now() const { return now_.load(); }
    void advance(std::chrono::steady_clock::duration by) { now_.store(now_.load() + by); }
    std::function<std::chrono::steady_clock::time_point()> function() {
        return [this] { return now(); };
    }

private:
    std::atomic<std::chrono::steady_clock::time_point> now_{std::chrono::steady_clock::time_point{} +
                                                            std::chrono::hours(1)};
};

class CompanionServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server with the test credentials; `adjust` may change the options first.
    void startServer(bool requireAuth = true, std::function<void(CompanionServerOptions&)> adjust = nullptr);
    LinkCompanionServerCallbacks recordingCallbacks();

    std::vector<CompanionPeer> peers() const;
    std::vector<ClipboardSyncEntry> clipboards() const;
    std::vector<MirroredNotification> notifications() const;
    std::vector<LinkFileTransferRecord> uploads() const;
    // Waits until `count` peers have been reported (bounded), then returns them.
    std::vector<CompanionPeer> waitForPeers(std::size_t count);

    // Outlives the server, which may read it.
    ManualClock clock_;
    std::filesystem::path scratch_;
    std::shared_ptr<QuorAppLogger> logger_;
    std::unique_ptr<LinkCompanionServer> server_;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CompanionPeer> peers_;
    std::vector<ClipboardSyncEntry> clipboards_;
    std::vector<MirroredNotification> notifications_;
    std::vector<LinkFileTransferRecord> uploads_;
    std::vector<std::chrono::steady_clock::duration> pinPauses_;
    // Installed as the remote-action callback when set before `startServer`.
    std::function<MacRemoteExecutionResult(MacRemoteAction, const std::string&)> remoteHandler_;
};

}  // namespace corvane::testing
