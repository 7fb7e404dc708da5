#pragma once

// A private D-Bus session bus for the tests: its own dbus-daemon, announced
// to this process through DBUS_SESSION_BUS_ADDRESS for as long as it lives,
// and a fake suite application that owns a well-known name on it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "kit/suite/QuorSuiteSessionBus.hpp"

namespace corvane::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = previous;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const char* argv[] = {"dbus-daemon", "--session", "--print-address", "--nofork", nullptr};
        if (::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        pollfd entry{out[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&entry, 1, 10'000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        if (!line.empty()) {
            address_ = line;
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        }
    }
    ~PrivateSessionBus() {
        if (previous_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isUp() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
    std::optional<std::string> previous_;
};

// Posts `notificationName`, then pings the owner of `busName`, over one
// connection. The bus hands one sender's messages over in order and the owner
// answers the ping only after it has processed what came before, so once this
// returns true the owner has seen the notification, whether it acted on it or not.
inline bool postThenPing(const std::string& notificationName, const std::string& busName) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    const std::string path(suitebus::kObjectPath), interface(suitebus::kInterface), member(suitebus::kMember);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool answered =
        sd_bus_emit_signal(bus, path.c_str(), interface.c_str(), member.c_str(), "s", notificationName.c_str()) >= 0 &&
        sd_bus_call_method(bus, busName.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping", &error, nullptr, "") >= 0;
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return answered;
}

// Owns `busName` on the session bus and counts calls of
// org.freedesktop.Application.Activate, as a running suite application would.
class FakeRunningApp {
public:
    explicit FakeRunningApp(const std::string& busName, const std::string& objectPath) {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Activate", "a{sv}", "", onActivate, 0),
            SD_BUS_VTABLE_END,
        };
        if (sd_bus_open_user(&bus_) < 0) return;
        sd_bus_add_object_vtable(bus_, nullptr, objectPath.c_str(), "org.freedesktop.Application", vtable, this);
        owned_ = sd_bus_request_name(bus_, busName.c_str(), 0) >= 0;
        thread_ = std::thread([this] {
            while (!stop_) {
                while (sd_bus_process(bus_, nullptr) > 0) {
                }
                sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~FakeRunningApp() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        sd_bus_flush_close_unref(bus_);
    }

    bool ownsName() const { return owned_; }
    int activations() const { return activations_; }

private:
    static int onActivate(sd_bus_message* message, void* userdata, sd_bus_error*) {
        ++static_cast<FakeRunningApp*>(userdata)->activations_;
        return sd_bus_reply_method_return(message, nullptr);
    }

    sd_bus* bus_ = nullptr;
    bool owned_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> activations_{0};
    std::thread thread_;
};

}  // namespace corvane::testing
