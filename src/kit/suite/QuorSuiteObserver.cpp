/*
 * Runs one listener thread per observer. The constructor opens the user's session bus and installs
 * a match for the notification, with onPosted as callback and handler_ as userdata. It starts the
 * thread when there is a bus or a delayed first call. run combines draining bus messages, firing
 * that first call and watching an eventfd in one poll loop. The destructor writes to the eventfd
 * to stop the loop, joins, and only then closes the bus.
 */
#include "kit/suite/QuorSuiteObserver.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "kit/suite/QuorSuiteSessionBus.hpp"

namespace corvane {
namespace {

// userdata is the address of handler_, so the handler is reached directly on the listener thread
// that processes the message.
int onPosted(sd_bus_message*, void* userdata, sd_bus_error*) {
    (*static_cast<std::function<void()>*>(userdata))();
    return 0;
}

}  // namespace

QuorSuiteObserver::QuorSuiteObserver(const std::string& notificationName, std::function<void()> handler,
                                     std::optional<std::chrono::milliseconds> firstCallAfter,
                                     const std::optional<std::string>& ownedName)
    : handler_(std::move(handler)) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sd_bus* bus = nullptr;
    const auto rule = suitebus::matchRule(notificationName);
    // The match is installed before the constructor returns, so a notification
    // posted right afterwards is not missed.
    if (!rule.empty() && sd_bus_open_user(&bus) >= 0) {
        if (sd_bus_add_match(bus, nullptr, rule.c_str(), onPosted, &handler_) >= 0) {
            bus_ = bus;
            // Taken only when free: a second instance listens without it.
            if (ownedName) sd_bus_request_name(bus, ownedName->c_str(), 0);
        } else {
            sd_bus_flush_close_unref(bus);
        }
    }
    std::optional<std::chrono::steady_clock::time_point> firstCallAt;
    if (firstCallAfter) firstCallAt = std::chrono::steady_clock::now() + *firstCallAfter;
    // With neither a bus nor a first call, no thread starts: the destructor has nothing to join,
    // and waitForFirstCall returns false once its limit passes.
    if (bus_ || firstCallAt) thread_ = std::thread([this, firstCallAt] { run(firstCallAt); });
}

QuorSuiteObserver::~QuorSuiteObserver() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // The bus is closed only after the join, because run uses it without locking.
    if (bus_) sd_bus_flush_close_unref(static_cast<sd_bus*>(bus_));
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool QuorSuiteObserver::waitForFirstCall(std::chrono::milliseconds limit) const {
    std::unique_lock lock(firstCallMutex_);
    // The predicate covers spurious wakeups and returns true at once if the first call has already
    // finished.
    return firstCallEnded_.wait_for(lock, limit, [this] { return firstCallDone_; });
}

void QuorSuiteObserver::run(std::optional<std::chrono::steady_clock::time_point> firstCallAt) {
    auto* bus = static_cast<sd_bus*>(bus_);
    while (true) {
        // Handle everything already received before waiting again.
        if (bus) {
            int r;
            // sd_bus_process returns a positive value while it did work, so the loop drains until
            // it returns 0 or an error.
            while ((r = sd_bus_process(bus, nullptr)) > 0) {
            }
            if (r < 0) bus = nullptr;  // the connection broke: only the first call is left
        }
        int timeoutMs = -1;
        if (firstCallAt) {
            // Rounding up keeps the wait from ending early: 0.3 ms left becomes 1 ms, not 0, which
            // would poll again without waiting.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*firstCallAt - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                firstCallAt.reset();
                // The first call runs on this thread, like the bus callbacks, so handlers never
                // overlap.
                handler_();
                {
                    std::lock_guard lock(firstCallMutex_);
                    firstCallDone_ = true;
                }
                firstCallEnded_.notify_all();
                // Loops back so that messages that arrived during the handler are processed before
                // the timeout is computed again.
                continue;
            }
            timeoutMs = static_cast<int>(left.count());
        }
        pollfd entries[2] = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (bus) {
            entries[1] = {sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0};
            count = 2;
            std::uint64_t usec = 0;
            if (sd_bus_get_timeout(bus, &usec) >= 0 && usec != UINT64_MAX) {
                // The bus's timeouts are absolute times of the monotonic clock.
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                const auto nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
                // Rounds up to whole milliseconds and caps at 60 s. A deadline 1500 µs ahead gives
                // 2 ms; a past deadline gives 0, so poll returns at once and sd_bus_process
                // handles it.
                const int busMs = usec > nowUsec ? static_cast<int>(std::min<std::uint64_t>((usec - nowUsec + 999) / 1000, 60'000)) : 0;
                timeoutMs = timeoutMs < 0 ? busMs : std::min(timeoutMs, busMs);
            }
        } else if (!firstCallAt) {
            // The thread ends here; the destructor's join still returns.
            return;  // nothing left to wait for
        }
        // EINTR only loops again; any other poll error ends the thread.
        if (::poll(entries, count, timeoutMs) < 0 && errno != EINTR) return;
        // Any event on the eventfd means the destructor has asked the thread to stop.
        if (entries[0].revents != 0) return;
    }
}

}  // namespace corvane
