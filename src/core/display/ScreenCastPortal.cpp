/*
 * Sets up a screen-cast session with the desktop portal over the user's D-Bus, using sd-bus. The
 * constructor reads the portal's version and cursor modes, then runs CreateSession, SelectSources
 * and Start through request(), which listens for the Request's Response signal and pumps the bus
 * until an answer or a timeout; readResults pulls the session handle, restore token and node ID
 * out of each answer. It then asks OpenPipeWireRemote for a descriptor, held in grant_ until
 * takePipeWireFD hands it over. A Closed signal on the session sets sessionClosed_, which
 * closedByDesktop() polls and close() respects. D-Bus errors become WirelessDisplayError kinds
 * through throwCallError.
 */
#include "core/display/ScreenCastPortal.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/display/WirelessDisplayError.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// Value for the portal's source-type mask: monitors only.
constexpr std::uint32_t kMonitorSource = 1;
// Cursor mode bit values of the portal: 1 hides the cursor, 2 draws it into the frames.
constexpr std::uint32_t kCursorHidden = 1;
constexpr std::uint32_t kCursorEmbedded = 2;
// Persist mode 2 keeps the user's choice until they revoke it.
constexpr std::uint32_t kPersistUntilRevoked = 2;
// Used for non-interactive requests; Start waits for choice.dialogTimeout instead.
constexpr auto kRequestTimeout = std::chrono::seconds(30);

// Compares by string content; an error with no name never matches.
bool nameIn(const sd_bus_error& error, std::initializer_list<std::string_view> names) {
    if (!error.name) return false;
    for (const auto name : names) {
        if (error.name == name) return true;
    }
    return false;
}

// Falls back from message to name to the errno text, e.g. code -ENOENT gives "No such file or
// directory".
std::string describe(const sd_bus_error& error, int code) {
    if (error.message) return error.message;
    if (error.name) return error.name;
    return std::strerror(-code);
}

// A call the portal itself answered with an error: which of our errors that is.
[[noreturn]] void throwCallError(const sd_bus_error& error, int code) {
    // An unreachable or silent portal maps to portalUnavailable, a missing method or interface to
    // screenCastUnsupported, anything else to captureStartFailed with the prefixed text. Callers
    // pass a copy and free the original after the throw.
    if (nameIn(error, {SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_NO_REPLY,
                       SD_BUS_ERROR_TIMEOUT, SD_BUS_ERROR_DISCONNECTED})) {
        throw WirelessDisplayError::portalUnavailable(describe(error, code));
    }
    if (nameIn(error, {SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_OBJECT,
                       SD_BUS_ERROR_UNKNOWN_PROPERTY})) {
        throw WirelessDisplayError::screenCastUnsupported(describe(error, code));
    }
    throw WirelessDisplayError::captureStartFailed(
        quorText("The desktop portal refused screen sharing: ", "Masaüstü portalı ekran paylaşımını reddetti: ") +
        describe(error, code));
}

// Appends one {sv} entry of the options dictionary.
int appendString(sd_bus_message* m, const char* key, const std::string& value) {
    return sd_bus_message_append(m, "{sv}", key, "s", value.c_str());
}
int appendUint(sd_bus_message* m, const char* key, std::uint32_t value) {
    return sd_bus_message_append(m, "{sv}", key, "u", value);
}

}  // namespace

// Code 2 is the portal's "other" ending, so a code never read counts as failure, not success.
struct ScreenCastPortal::Response {
    std::uint32_t code = 2;
    std::string sessionHandle;
    std::string restoreToken;
    std::uint32_t nodeID = 0;
    bool hasStream = false;
};

namespace {

// Reads the results dictionary of a Response: the keys this client uses, the rest skipped.
int readResults(sd_bus_message* m, ScreenCastPortal::Grant& grant, std::string& sessionHandle, bool& hasStream) {
    // Returns a negative sd-bus code on the first read failure; unknown keys are skipped so newer
    // portals' extra results do no harm.
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    // Loops over dict entries until entering returns 0 at the end of the array or a negative
    // error.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        const std::string_view name(key);
        if (name == "session_handle" || name == "restore_token") {
            const char* value = nullptr;
            // Older portals send the session handle as a string, newer ones may send an object path.
            const char* type = nullptr;
            if ((r = sd_bus_message_peek_type(m, nullptr, &type)) < 0) return r;
            if (type && (std::strcmp(type, "s") == 0 || std::strcmp(type, "o") == 0)) {
                // The string read points into the message and is copied by the assignment while
                // the message is still alive.
                if ((r = sd_bus_message_read(m, "v", type, &value)) < 0) return r;
                (name == "session_handle" ? sessionHandle : grant.restoreToken) = value;
            } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
                return r;
            }
        } else if (name == "streams") {
            // The variant holds a(ua{sv}): node ID plus a property dict per stream.
            if ((r = sd_bus_message_enter_container(m, 'v', "a(ua{sv})")) < 0) return r;
            if ((r = sd_bus_message_enter_container(m, 'a', "(ua{sv})")) < 0) return r;
            // One monitor was asked for: the first stream is it.
            if ((r = sd_bus_message_enter_container(m, 'r', "ua{sv}")) > 0) {
                if ((r = sd_bus_message_read(m, "u", &grant.nodeID)) < 0) return r;
                hasStream = true;
                if ((r = sd_bus_message_skip(m, "a{sv}")) < 0) return r;
                if ((r = sd_bus_message_exit_container(m)) < 0) return r;
            }
            // Catches a negative return from entering the first stream.
            if (r < 0) return r;
            // Any further streams are skipped until skip returns 0.
            while ((r = sd_bus_message_skip(m, "(ua{sv})")) > 0) {
            }
            // Leaves the array, then the variant, in that order.
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        // Leaves the dict entry so the next one can be entered.
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    // Leaves the outer a{sv} after the last entry.
    return sd_bus_message_exit_container(m);
}

}  // namespace

// Returns 0 when the wanted mode is unavailable, telling the caller to omit the option: including
// the cursor with modes 3 gives 2, with modes 1 gives 0.
std::uint32_t ScreenCastPortal::cursorMode(bool includeCursor, std::uint32_t availableModes) {
    const std::uint32_t wanted = includeCursor ? kCursorEmbedded : kCursorHidden;
    return (availableModes & wanted) != 0 ? wanted : 0;
}

ScreenCastPortal::ScreenCastPortal(const Choice& choice) {
    // Nothing else is held yet, so failing here throws without close().
    if (const int r = sd_bus_open_user(&bus_); r < 0) {
        bus_ = nullptr;
        throw WirelessDisplayError::portalUnavailable(std::strerror(-r));
    }
    try {
        const char* unique = nullptr;
        if (const int r = sd_bus_get_unique_name(bus_, &unique); r < 0) {
            throw WirelessDisplayError::portalUnavailable(std::strerror(-r));
        }
        // ":1.42" appears in Request and Session paths as "1_42".
        for (const char* c = unique + 1; *c; ++c) senderName_ += *c == '.' ? '_' : *c;

        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::uint32_t version = 0;
        std::uint32_t cursorModes = 0;
        // Cursor modes are read only after the version read succeeds; both share one error object.
        int r = sd_bus_get_property_trivial(bus_, kPortalName, kPortalPath, kScreenCast, "version", &error, 'u', &version);
        if (r >= 0) {
            r = sd_bus_get_property_trivial(bus_, kPortalName, kPortalPath, kScreenCast, "AvailableCursorModes", &error,
                                            'u', &cursorModes);
        }
        if (r < 0) {
            // The portal answers property reads of an interface it lacks with InvalidArgs.
            if (nameIn(error, {SD_BUS_ERROR_INVALID_ARGS})) {
                const std::string detail = describe(error, r);
                sd_bus_error_free(&error);
                throw WirelessDisplayError::screenCastUnsupported(detail);
            }
            // The copy is thrown from while the original is freed only afterwards in the catch.
            const sd_bus_error copy = error;
            try {
                throwCallError(copy, r);
            } catch (...) {
                sd_bus_error_free(&error);
                throw;
            }
        }

        // The process ID makes the session token differ between processes running at once.
        const std::string sessionToken = "corvane" + std::to_string(::getpid());
        Response created = request("CreateSession", "corvane_create", kRequestTimeout, [&](sd_bus_message* m) {
            int r = sd_bus_message_open_container(m, 'a', "{sv}");
            if (r >= 0) r = appendString(m, "session_handle_token", sessionToken);
            if (r >= 0) r = appendString(m, "handle_token", "corvane_create");
            if (r >= 0) r = sd_bus_message_close_container(m);
            return r;
        });
        // A successful answer without a session handle is still treated as failure.
        if (created.sessionHandle.empty()) {
            throw WirelessDisplayError::captureStartFailed(
                quorText("The desktop portal created no screen sharing session.",
                         "Masaüstü portalı ekran paylaşımı oturumu oluşturmadı."));
        }
        sessionHandle_ = created.sessionHandle;
        // The Closed signal on the session path sets sessionClosed_, which closedByDesktop()
        // reports and close() checks before closing the session itself.
        sd_bus_match_signal(
            bus_, &closedSlot_, kPortalName, sessionHandle_.c_str(), "org.freedesktop.portal.Session", "Closed",
            [](sd_bus_message*, void* self, sd_bus_error*) {
                static_cast<ScreenCastPortal*>(self)->sessionClosed_ = true;
                return 0;
            },
            this);

        // Only errors matter here; the answer carries nothing this code keeps.
        request("SelectSources", "corvane_select", kRequestTimeout, [&](sd_bus_message* m) {
            int r = sd_bus_message_append(m, "o", sessionHandle_.c_str());
            if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
            if (r >= 0) r = appendString(m, "handle_token", "corvane_select");
            if (r >= 0) r = appendUint(m, "types", kMonitorSource);
            // multiple = false asks for a single monitor, matching readResults taking the first
            // stream.
            if (r >= 0) r = sd_bus_message_append(m, "{sv}", "multiple", "b", 0);
            const std::uint32_t mode = cursorMode(choice.includeCursor, cursorModes);
            // cursor_mode is sent only when the wanted mode is available and the portal is at
            // least version 2.
            if (r >= 0 && mode != 0 && version >= 2) r = appendUint(m, "cursor_mode", mode);
            // Version 4 added keeping the choice; older portals ask every time.
            if (r >= 0 && version >= 4) {
                r = appendUint(m, "persist_mode", kPersistUntilRevoked);
                if (r >= 0 && !choice.restoreToken.empty()) r = appendString(m, "restore_token", choice.restoreToken);
            }
            if (r >= 0) r = sd_bus_message_close_container(m);
            return r;
        });

        // The empty string is the parent window; this request can open the user's dialog, so it
        // uses the longer timeout.
        Response started = request("Start", "corvane_start", choice.dialogTimeout, [&](sd_bus_message* m) {
            int r = sd_bus_message_append(m, "os", sessionHandle_.c_str(), "");
            if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
            if (r >= 0) r = appendString(m, "handle_token", "corvane_start");
            if (r >= 0) r = sd_bus_message_close_container(m);
            return r;
        });
        if (!started.hasStream) {
            throw WirelessDisplayError::captureStartFailed(quorText("The desktop shared no screen.",
                                                                    "Masaüstü hiçbir ekranı paylaşmadı."));
        }
        grant_.nodeID = started.nodeID;
        grant_.restoreToken = started.restoreToken;

        // OpenPipeWireRemote answers directly, with no Request object to wait on.
        sd_bus_message* reply = nullptr;
        r = sd_bus_call_method(bus_, kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote", &error, &reply,
                               "oa{sv}", sessionHandle_.c_str(), 0);
        int fd = -1;
        if (r >= 0) r = sd_bus_message_read(reply, "h", &fd);
        // The descriptor belongs to the message: keep a copy of our own.
        if (r >= 0) fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        sd_bus_message_unref(reply);
        if (r < 0 || fd < 0) {
            // When only fcntl failed, errno supplies the message.
            const std::string detail = describe(error, r < 0 ? r : -errno);
            sd_bus_error_free(&error);
            throw WirelessDisplayError::pipeWireUnreachable(detail);
        }
        grant_.pipeWireFD = fd;
    } catch (...) {
        // A throwing constructor runs no destructor, so the descriptor, signal slot, session and
        // bus are given back here.
        close();
        throw;
    }
}

ScreenCastPortal::~ScreenCastPortal() { close(); }

// Each step leaves its state empty (-1, null slot, cleared handle, null bus), so a second call
// does nothing.
void ScreenCastPortal::close() {
    if (grant_.pipeWireFD >= 0) ::close(grant_.pipeWireFD);
    grant_.pipeWireFD = -1;
    closedSlot_ = sd_bus_slot_unref(closedSlot_);
    // The session is closed only if the desktop has not already closed it; the call's result is
    // not checked.
    if (bus_ && !sessionHandle_.empty() && !sessionClosed_) {
        sd_bus_call_method(bus_, kPortalName, sessionHandle_.c_str(), "org.freedesktop.portal.Session", "Close",
                           nullptr, nullptr, "");
    }
    sessionHandle_.clear();
    // Pending outgoing messages, such as the Close above, are flushed before the bus is released.
    if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
}

int ScreenCastPortal::takePipeWireFD() {
    const int fd = grant_.pipeWireFD;
    // Ownership passes to the caller, so close() no longer closes it.
    grant_.pipeWireFD = -1;
    return fd;
}

bool ScreenCastPortal::closedByDesktop() {
    // Each sd_bus_process handles at most one message, so it loops until none is left or Closed
    // was seen; it never blocks.
    while (!sessionClosed_ && sd_bus_process(bus_, nullptr) > 0) {
    }
    return sessionClosed_;
}

ScreenCastPortal::Response ScreenCastPortal::request(const char* method, const std::string& token,
                                                     std::chrono::steady_clock::duration timeout,
                                                     const std::function<int(sd_bus_message*)>& appendArguments) {
    // Lives on this stack frame; the signal slot that points at it is dropped before every return
    // and throw.
    struct Waiting {
        bool answered = false;
        Response response;
        Grant grant;
        int parseError = 0;
    } waiting;
    // Marks the request answered even when parsing fails; parseError is checked after the wait.
    const auto onResponse = [](sd_bus_message* m, void* data, sd_bus_error*) {
        auto& w = *static_cast<Waiting*>(data);
        w.answered = true;
        int r = sd_bus_message_read(m, "u", &w.response.code);
        if (r >= 0) r = readResults(m, w.grant, w.response.sessionHandle, w.response.hasStream);
        if (r < 0) w.parseError = r;
        return 0;
    };
    // Subscribed before the call, on the path the portal will use for our token, so
    // a quick answer is never missed.
    const std::string expected = std::string(kPortalPath) + "/request/" + senderName_ + "/" + token;
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_match_signal(bus_, &slot, kPortalName, expected.c_str(), "org.freedesktop.portal.Request", "Response",
                                onResponse, &waiting);
    if (r < 0) throw WirelessDisplayError::portalUnavailable(std::strerror(-r));
    const auto release = [&] { slot = sd_bus_slot_unref(slot); };

    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    r = sd_bus_message_new_method_call(bus_, &call, kPortalName, kPortalPath, kScreenCast, method);
    if (r >= 0) r = appendArguments(call);
    // A timeout of 0 uses sd-bus's default method-call timeout.
    if (r >= 0) r = sd_bus_call(bus_, call, 0, &error, &reply);
    sd_bus_message_unref(call);
    const char* handle = nullptr;
    // The reply's object path is the Request handle the portal actually used.
    if (r >= 0) r = sd_bus_message_read(reply, "o", &handle);
    const std::string handlePath = r >= 0 && handle ? handle : "";
    sd_bus_message_unref(reply);
    if (r < 0) {
        release();
        const sd_bus_error copy = error;
        try {
            throwCallError(copy, r);
        } catch (...) {
            sd_bus_error_free(&error);
            throw;
        }
    }
    // Portals before version 0.9 chose the path themselves: follow the one returned.
    if (handlePath != expected && !waiting.answered) {
        release();
        r = sd_bus_match_signal(bus_, &slot, kPortalName, handlePath.c_str(), "org.freedesktop.portal.Request",
                                "Response", onResponse, &waiting);
        if (r < 0) throw WirelessDisplayError::portalUnavailable(std::strerror(-r));
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!waiting.answered) {
        // Dispatches one message at a time; only when none is waiting does it block for the
        // remaining time, converted to microseconds.
        r = sd_bus_process(bus_, nullptr);
        if (r > 0) continue;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (r < 0 || left <= std::chrono::steady_clock::duration::zero()) break;
        r = sd_bus_wait(bus_, static_cast<std::uint64_t>(
                                  std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
        if (r < 0) break;
    }
    release();
    // On a timeout or bus error the Request is closed on the returned handle so the portal drops
    // it.
    if (!waiting.answered) {
        // Withdraw the request, so the dialog does not linger.
        sd_bus_call_method(bus_, kPortalName, handlePath.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                           nullptr, "");
        if (r < 0) throw WirelessDisplayError::portalUnavailable(std::strerror(-r));
        throw WirelessDisplayError::captureStartFailed(
            quorText("The desktop's sharing dialog got no answer in time.",
                     "Masaüstünün paylaşım penceresine zamanında yanıt verilmedi."));
    }
    // Code 1 means the user cancelled; any other non-zero code or a parse error means failure.
    if (waiting.response.code == 1) throw WirelessDisplayError::sharingCancelled();
    if (waiting.response.code != 0 || waiting.parseError < 0) {
        throw WirelessDisplayError::captureStartFailed(
            quorText("The desktop portal could not start screen sharing.",
                     "Masaüstü portalı ekran paylaşımını başlatamadı."));
    }
    // readResults writes token and node ID into a Grant, so they are copied into the Response
    // here.
    waiting.response.restoreToken = waiting.grant.restoreToken;
    waiting.response.nodeID = waiting.grant.nodeID;
    return waiting.response;
}

}  // namespace corvane
