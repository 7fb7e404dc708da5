/*
 * Builds, defaults and converts the application settings. defaults fills every field except the
 * caller's pairing PIN and session token, the download folder comes from the XDG user directory,
 * and toJSON and fromJSON map each field to a member of the same name, with the preset as its raw
 * value and the display config as a nested object.
 */
#include "core/models/LinkSettings.hpp"

#include "kit/foundation/JSONObjectReader.hpp"
#include "kit/foundation/XdgDirs.hpp"

namespace corvane {

LinkSettings::LinkSettings(std::uint16_t serverPort_, bool autoStartServer_, bool requireAuthentication_,
                           std::string pairingPIN_, std::string sessionToken_, bool autoSyncClipboard_,
                           std::string downloadDirectory_, ScrcpyPreset defaultScrcpyPreset_,
                           WirelessDisplayConfig displayConfig_, bool notificationsEnabled_, bool hideDockIcon_,
                           bool startInMenuBarOnly_)
    : serverPort(serverPort_),
      autoStartServer(autoStartServer_),
      requireAuthentication(requireAuthentication_),
      pairingPIN(std::move(pairingPIN_)),
      sessionToken(std::move(sessionToken_)),
      autoSyncClipboard(autoSyncClipboard_),
      downloadDirectory(std::move(downloadDirectory_)),
      defaultScrcpyPreset(defaultScrcpyPreset_),
      displayConfig(displayConfig_),
      notificationsEnabled(notificationsEnabled_),
      hideDockIcon(hideDockIcon_),
      startInMenuBarOnly(startInMenuBarOnly_) {}

LinkSettings LinkSettings::defaults(std::string pairingPIN, std::string sessionToken) {
    // Arguments follow the constructor order: port 54420, auto-start on, authentication on,
    // clipboard sync off, ultra60fps preset, default display config, notifications on, dock icon
    // shown, not menu-bar-only.
    return LinkSettings(defaultServerPort, true, true, std::move(pairingPIN), std::move(sessionToken), false,
                        defaultDownloadDirectoryPath(), ScrcpyPreset::ultra60fps, WirelessDisplayConfig(), true, false,
                        false);
}

std::string LinkSettings::defaultDownloadDirectoryPath() {
    // xdg::userDirectory receives the DOWNLOAD key and a Downloads fallback; "Corvane" is appended
    // as one path component.
    return (xdg::userDirectory("DOWNLOAD", "Downloads") / "Corvane").string();
}

nlohmann::json LinkSettings::toJSON() const {
    return {{"serverPort", serverPort},
            {"autoStartServer", autoStartServer},
            {"requireAuthentication", requireAuthentication},
            {"pairingPIN", pairingPIN},
            {"sessionToken", sessionToken},
            {"autoSyncClipboard", autoSyncClipboard},
            {"downloadDirectory", downloadDirectory},
            {"defaultScrcpyPreset", defaultScrcpyPreset.rawValue()},
            {"displayConfig", displayConfig.toJSON()},
            {"notificationsEnabled", notificationsEnabled},
            {"hideDockIcon", hideDockIcon},
            {"startInMenuBarOnly", startInMenuBarOnly}};
}

std::optional<LinkSettings> LinkSettings::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // The nested display config is decoded on its own because a failure inside
    // WirelessDisplayConfig::fromJSON is not recorded in r; it is checked alongside r.ok() at the
    // end.
    const auto displayConfig = WirelessDisplayConfig::fromJSON(r.object("displayConfig"));
    // The preset and config fallbacks only make sure the constructor always has values; the final
    // check still decides whether these settings are returned.
    LinkSettings settings(
        r.integer<std::uint16_t>("serverPort"), r.flag("autoStartServer"), r.flag("requireAuthentication"),
        r.text("pairingPIN"), r.text("sessionToken"), r.flag("autoSyncClipboard"), r.text("downloadDirectory"),
        r.enumeration<ScrcpyPreset>("defaultScrcpyPreset", ScrcpyPreset::fromRawValue).value_or(ScrcpyPreset::ultra60fps),
        displayConfig.value_or(WirelessDisplayConfig()), r.flag("notificationsEnabled"), r.flag("hideDockIcon"),
        r.flag("startInMenuBarOnly"));
    if (!r.ok() || !displayConfig) return std::nullopt;
    return settings;
}

}  // namespace corvane
