#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace corvane {

// A client of the desktop portal's ScreenCast interface on the session bus: one
// session that shares one monitor the user picks (or a stored restore token picks),
// open until this object goes. Every request is answered through the Response signal
// of its Request object, subscribed before the call. Not thread-safe: one thread.
class ScreenCastPortal {
public:
    struct Choice {
        bool includeCursor = true;
        // From an earlier session; the desktop asks again when it does not accept it.
        std::string restoreToken;
        // Longest wait for the user's answer in the sharing dialog.
        std::chrono::steady_clock::duration dialogTimeout = std::chrono::minutes(3);
    };
    struct Grant {
        int pipeWireFD = -1;  // owned by the portal object until taken
        std::uint32_t nodeID = 0;
        // Keeps the choice for the next session; empty when the desktop gave none.
        std::string restoreToken;
    };

    // Connects to the session bus and creates, selects and starts a session. Throws
    // WirelessDisplayError: portalUnavailable, screenCastUnsupported, sharingCancelled,
    // pipeWireUnreachable or captureStartFailed.
    explicit ScreenCastPortal(const Choice& choice);
    // Closes the session, so the desktop's sharing indicator goes away.
    ~ScreenCastPortal();
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    const Grant& grant() const { return grant_; }
    // The PipeWire connection, handed over to the caller (-1 once taken).
    int takePipeWireFD();
    // Reads what the bus sent without waiting; true once the desktop closed the session
    // (the user stopped sharing from its indicator).
    bool closedByDesktop();

    // The portal's ScreenCast cursor mode for the setting and the modes the portal
    // offers (bit mask: 1 hidden, 2 embedded, 4 metadata); 0 leaves it to the portal.
    static std::uint32_t cursorMode(bool includeCursor, std::uint32_t availableModes);

private:
    struct Response;
    // Closes the session and the bus connection; safe to call twice.
    void close();
    // Calls `method` with a fresh handle token and waits for its Response.
    Response request(const char* method, const std::string& token, std::chrono::steady_clock::duration timeout,
                     const std::function<int(sd_bus_message*)>& appendArguments);

    sd_bus* bus_ = nullptr;
    std::string senderName_;  // the unique name as Request paths spell it
    std::string sessionHandle_;
    bool sessionClosed_ = false;
    sd_bus_slot* closedSlot_ = nullptr;
    Grant grant_;
};

}  // namespace corvane
