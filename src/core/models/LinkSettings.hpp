#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/ScrcpyPreset.hpp"
#include "core/models/WirelessDisplayConfig.hpp"

namespace corvane {

// The application's settings. There is no default constructor: the defaults carry fresh
// pairing credentials, which the caller supplies (see `defaults`).
struct LinkSettings {
    // The port phones reach the companion server on unless the person picks another.
    static constexpr std::uint16_t defaultServerPort = 54420;

    std::uint16_t serverPort;
    bool autoStartServer;
    bool requireAuthentication;
    std::string pairingPIN;
    std::string sessionToken;
    bool autoSyncClipboard;
    std::string downloadDirectory;
    ScrcpyPreset defaultScrcpyPreset;
    WirelessDisplayConfig displayConfig;
    bool notificationsEnabled;
    bool hideDockIcon;
    bool startInMenuBarOnly;

    LinkSettings(std::uint16_t serverPort, bool autoStartServer, bool requireAuthentication, std::string pairingPIN,
                 std::string sessionToken, bool autoSyncClipboard, std::string downloadDirectory,
                 ScrcpyPreset defaultScrcpyPreset, WirelessDisplayConfig displayConfig, bool notificationsEnabled,
                 bool hideDockIcon, bool startInMenuBarOnly);

    // Every default value, with the given PIN and token and the default download folder.
    static LinkSettings defaults(std::string pairingPIN, std::string sessionToken);

    // "Corvane" inside the user's Downloads folder (XDG user directory, else ~/Downloads).
    // Computed on each call; the folder is not created.
    static std::string defaultDownloadDirectoryPath();

    nlohmann::json toJSON() const;
    static std::optional<LinkSettings> fromJSON(const nlohmann::json& value);

    friend bool operator==(const LinkSettings&, const LinkSettings&) = default;
};

}  // namespace corvane
