/*
 * Shared fixtures for the studio tests. `waitUntil` and `spin` pump the Qt event loop, and
 * `freeLoopbackPort` picks a listening port. `FakePasteboard` keeps the clipboard in memory.
 * `StudioWorld` wires a LinkStudioEnvironment to a temporary folder, the fake Android tools, that
 * pasteboard and recording callbacks. A test builds the world, adjusts `settings`, calls `start()`
 * to get the model, and calls `store()` to read back what the model has written.
 */
#pragma once

// A studio view model on private folders, the fake adb and scrcpy, a loopback
// server and an in-memory clipboard.

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LinkStudioViewModel.hpp"
#include "core/android/AndroidFakeTools.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "core/store/LinkStore.hpp"
#include "kit/TempDir.hpp"

namespace corvane::testing {

// Runs the event loop until `done` holds or `timeout` passes; the final answer of `done`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The steady clock keeps the deadline unaffected by wall-clock changes.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // `done` is checked once more after the deadline has passed, so a condition met during the
    // last pump still returns true.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Each round processes events for up to 20 ms, then sleeps 5 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for a while.
inline void spin(std::chrono::milliseconds duration) {
    // The condition never holds, so this always runs for the full duration.
    waitUntil([] { return false; }, duration);
}

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t freeLoopbackPort() {
    // Binding with a zero port, left by the zeroed address, makes the kernel pick a free one,
    // which `getsockname` then reads back.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Every write bumps `count`, so `changeCount` changes with each text, image or user copy.
class FakePasteboard : public LinkPasteboard {
public:
    std::int64_t changeCount() const override { return count; }
    std::vector<std::string> types() const override { return currentTypes; }
    std::optional<std::string> text() const override { return currentText; }
    void setText(const std::string& value, bool secret) override {
        currentText = value;
        currentTypes = {"text/plain"};
        // A secret write carries the extra hint type after "text/plain".
        if (secret) currentTypes.push_back(std::string(secretHintType));
        ++count;
    }
    bool setPNG(std::string_view png) override {
        // Writing an image drops the text, so `text()` then reports none.
        currentText.reset();
        currentTypes = {"image/png"};
        lastPNG = std::string(png);
        ++count;
        return true;
    }
    // A change made by another application.
    void userCopies(const std::string& value, std::vector<std::string> types = {"text/plain"}) {
        currentText = value;
        currentTypes = std::move(types);
        ++count;
    }

    // The fields are public so tests can inspect or preset them directly.
    std::int64_t count = 0;
    std::optional<std::string> currentText;
    std::vector<std::string> currentTypes;
    std::string lastPNG;
};

class StudioWorld {
public:
    static constexpr const char* pin = "123456";

    StudioWorld() {
        environment.pasteboard = pasteboard;
        // Logs go under the temporary folder, so nothing leaks outside it.
        environment.logger = std::make_shared<QuorAppLogger>("Corvane", dir.path() / "logs", 1 << 20, 2, nullptr);
        environment.storeDirectory = storeDirectory();
        environment.suiteDirectory = dir.path() / "suite";
        environment.adbOptions = fake.options();
        // The server listens on loopback only, with one worker, and no service is advertised.
        environment.serverOptions.listenAddresses = {"127.0.0.1"};
        environment.serverOptions.workerThreads = 1;
        environment.advertiseService = false;
        environment.hostName = "Test PC";
        // Desktop notifications and reveal requests are recorded for the tests rather than shown.
        environment.postDesktopNotification = [this](const MirroredNotification& n) { desktopNotifications.push_back(n); };
        environment.revealPath = [this](const std::filesystem::path& path, bool isFile) {
            revealed.emplace_back(path, isFile);
        };
        // Every remote action reports success with the text "done".
        environment.performRemoteAction = [](MacRemoteAction) { return MacRemoteExecutionResult{true, "done"}; };
        // The fake adb lists no attached devices.
        fake.answer({"devices", "-l"}, "List of devices attached\n\n");
        // The port is chosen once at construction, before `start()` saves the settings.
        settings.serverPort = freeLoopbackPort();
        settings.downloadDirectory = (dir.path() / "Downloads").string();
    }

    std::filesystem::path storeDirectory() const { return dir.path() / "store"; }
    // The store as the running model left it: its waiting history writes are made first.
    LinkStore store() const {
        // Only a started model has writes to flush.
        if (model) model->flushStorage();
        return LinkStore(storeDirectory(), environment.logger);
    }

    // Stores `settings` and builds the view model on them.
    LinkStudioViewModel& start() {
        // Settings are saved before the model is built, so changes to `settings` meant for the
        // model belong before this call.
        store().saveSettings(settings);
        // A second call replaces the earlier model.
        model = std::make_unique<LinkStudioViewModel>(environment);
        model->onOpenStudioRequested = [this] { ++openRequests; };
        model->setLanguage(QuorLanguage::en);
        return *model;
    }

    // The trailing CRLF ends the line as an HTTP header for hand-written requests.
    std::string pinHeader() const { return std::string("X-Corvane-Pin: ") + settings.pairingPIN + "\r\n"; }

    // Declared first, so it is destroyed last, after `model`, and the folders outlive the model.
    TempDir dir;
    FakeAndroidTools fake;
    // The same instance is handed to `environment`, so tests see what the model writes.
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    LinkStudioEnvironment environment;
    LinkSettings settings = LinkSettings::defaults(pin, "feedfacecafebeef00112233");
    std::unique_ptr<LinkStudioViewModel> model;
    std::vector<MirroredNotification> desktopNotifications;
    std::vector<std::pair<std::filesystem::path, bool>> revealed;
    int openRequests = 0;
};

}  // namespace corvane::testing
