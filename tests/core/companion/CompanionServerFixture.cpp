/*
 * Sets up and tears down the companion server fixture. Each test gets a fresh temporary directory
 * for logs and downloads. `startServer` builds a `LinkCompanionServer` listening on the
 * IPv4-mapped loopback address, with callbacks that append clipboard, notification, upload,
 * PIN-pause and peer reports under `mutex_`. Accessors copy the recorded vectors under the same
 * lock, so tests read a snapshot while server threads keep appending. Only peer activity notifies
 * `changed_`, which `waitForPeers` blocks on.
 */
#include "CompanionServerFixture.hpp"

#include <cstdlib>

namespace corvane::testing {

void CompanionServerTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-companion-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory, so the unique name is read
    // back from `pattern`; a failure stops the test before its body runs.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    logger_ = std::make_shared<QuorAppLogger>("CorvaneTests", scratch_ / "logs", 1 << 20, 1, nullptr);
}

void CompanionServerTest::TearDown() {
    // The server is destroyed before its scratch directory is removed, so nothing it owns still
    // points into a folder being deleted.
    server_.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(scratch_, ec);
}

void CompanionServerTest::startServer(bool requireAuth, std::function<void(CompanionServerOptions&)> adjust) {
    CompanionServerOptions options;
    options.listenAddresses = {"::ffff:127.0.0.1"};
    options.logger = logger_;
    // Tests that count display frames see repeats only where they ask for them.
    options.displayRepeatInterval = std::chrono::hours(1);
    // `adjust` runs after the defaults are set, so a test can override the listen address, logger
    // or repeat interval.
    if (adjust) adjust(options);
    server_ = std::make_unique<LinkCompanionServer>("Test Desk", scratch_ / "downloads", requireAuth, kPIN, kToken,
                                                    options);
    // The value start returns becomes `port_`, the port every test helper connects to.
    port_ = server_->start(0, false, recordingCallbacks());
}

LinkCompanionServerCallbacks CompanionServerTest::recordingCallbacks() {
    LinkCompanionServerCallbacks callbacks;
    callbacks.onClipboardReceived = [this](const ClipboardSyncEntry& entry) {
        std::lock_guard lock(mutex_);
        clipboards_.push_back(entry);
    };
    callbacks.onNotificationReceived = [this](const MirroredNotification& notification) {
        std::lock_guard lock(mutex_);
        notifications_.push_back(notification);
    };
    callbacks.onFileUploaded = [this](const LinkFileTransferRecord& record) {
        std::lock_guard lock(mutex_);
        uploads_.push_back(record);
    };
    // The handler is copied here, so `remoteHandler_` must be set before `startServer` for the
    // server to see it.
    callbacks.onRemoteAction = remoteHandler_;
    callbacks.onPINLoginPaused = [this](std::chrono::steady_clock::duration pause) {
        std::lock_guard lock(mutex_);
        pinPauses_.push_back(pause);
    };
    callbacks.onPeerActivity = [this](const CompanionPeer& peer) {
        std::lock_guard lock(mutex_);
        peers_.push_back(peer);
        changed_.notify_all();
    };
    return callbacks;
}

std::vector<CompanionPeer> CompanionServerTest::peers() const {
    std::lock_guard lock(mutex_);
    return peers_;
}

std::vector<ClipboardSyncEntry> CompanionServerTest::clipboards() const {
    std::lock_guard lock(mutex_);
    return clipboards_;
}

std::vector<MirroredNotification> CompanionServerTest::notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
}

std::vector<LinkFileTransferRecord> CompanionServerTest::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::vector<CompanionPeer> CompanionServerTest::waitForPeers(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Gives up after five seconds and returns whatever peers have arrived, so callers must check
    // the count themselves.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return peers_.size() >= count; });
    return peers_;
}

}  // namespace corvane::testing
