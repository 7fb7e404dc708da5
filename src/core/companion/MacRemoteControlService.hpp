#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/companion/MacRemoteAction.hpp"

namespace corvane {

// Carries out a phone's remote action on this desktop: media keys through an
// MPRIS player on the session bus (XTest media keys when no player is there),
// output volume and mute of the default sink through `pactl`, and slide steps as
// XTest arrow keys. Each call opens its own connections, so calls may run in
// parallel on any threads; nothing is kept between them.
class MacRemoteControlService {
public:
    // Where the actions go. Every member left empty means the user's own session.
    struct Targets {
        // D-Bus address of the session bus ("unix:path=..."); empty: the user's session bus.
        std::string busAddress;
        // X display name (":1"); empty: $DISPLAY.
        std::string display;
        // Finds an external tool by name; empty: QuorBinaryLocator with the resources directory.
        std::function<std::optional<std::filesystem::path>(std::string_view name)> locateTool;
        // Entries added to the tools' environment (for example PULSE_SERVER).
        std::map<std::string, std::string> toolEnvironment;
    };

    explicit MacRemoteControlService(Targets targets = {});

    // Blocking: waits for the sound tool and the bus calls to finish.
    MacRemoteExecutionResult perform(MacRemoteAction action) const;

    // `perform` on the user's own session.
    static MacRemoteExecutionResult execute(MacRemoteAction action);

private:
    MacRemoteExecutionResult sendMediaKey(MacRemoteAction action) const;
    MacRemoteExecutionResult postArrowKey(bool right) const;
    MacRemoteExecutionResult adjustVolume(int delta) const;
    MacRemoteExecutionResult toggleMute() const;

    Targets targets_;
};

}  // namespace corvane
