/*
 * Wraps sd-bus for the suite's signals and calls. Each function opens its own session bus
 * connection through openSessionBus, and BusPtr closes it on return. post emits the Posted signal
 * carrying the notification name. nameHasOwner asks the bus daemon whether a name is owned, and
 * activate calls Activate on the name's object. matchRule builds the filter that listeners
 * install.
 */
#include "kit/suite/QuorSuiteSessionBus.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace corvane::suitebus {
namespace {

// A method call to a hung application must not block its caller for sd-bus's default 25 s.
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

struct BusCloser {
    // Flushing before closing sends any message still queued on the connection.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

BusPtr openSessionBus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    // Set on every connection, since each function opens a new one.
    sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
    return BusPtr(bus);
}

// "/org/example/App" for "org.example.App", as the freedesktop Application interface names its object.
std::string objectPathFor(std::string_view busName) {
    // For example "org.example.my-app" becomes "/org/example/my_app"; the hyphen becomes an
    // underscore and each dot a slash.
    std::string path = "/";
    for (char c : busName) {
        if (c == '.') path += '/';
        else if (c == '-') path += '_';
        else path += c;
    }
    return path;
}

}  // namespace

bool post(std::string_view notificationName) {
    const auto bus = openSessionBus();
    if (!bus) return false;
    const std::string name(notificationName);
    // post returns true only when the flush also succeeded, so the signal has left this process.
    return sd_bus_emit_signal(bus.get(), std::string(kObjectPath).c_str(), std::string(kInterface).c_str(),
                              std::string(kMember).c_str(), "s", name.c_str()) >= 0 &&
           sd_bus_flush(bus.get()) >= 0;
}

bool nameHasOwner(std::string_view busName) {
    const auto bus = openSessionBus();
    if (!bus) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const std::string name(busName);
    int hasOwner = 0;
    // The && short-circuits, so the reply is read only after the call succeeded.
    const bool ok = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", name.c_str()) >= 0 &&
                    sd_bus_message_read(reply, "b", &hasOwner) >= 0;
    // error and reply are released on every path; sd_bus_message_unref accepts a null reply left
    // by a failed call.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return ok && hasOwner != 0;
}

bool activate(std::string_view busName) {
    const auto bus = openSessionBus();
    if (!bus) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const std::string name(busName);
    // "a{sv}" with a count of 0 sends an empty platform-data dictionary, and passing nullptr
    // discards the reply.
    const int r = sd_bus_call_method(bus.get(), name.c_str(), objectPathFor(busName).c_str(),
                                     "org.freedesktop.Application", "Activate", &error, nullptr, "a{sv}", 0);
    sd_bus_error_free(&error);
    return r >= 0;
}

std::string matchRule(std::string_view notificationName) {
    // The names are built from raw values; one that would need quoting in a rule gets no rule.
    if (notificationName.find_first_of("'\\,") != std::string_view::npos) return {};
    return "type='signal',path='" + std::string(kObjectPath) + "',interface='" + std::string(kInterface) +
           "',member='" + std::string(kMember) + "',arg0='" + std::string(notificationName) + "'";
}

}  // namespace corvane::suitebus
