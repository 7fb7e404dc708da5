/*
 * Merges one run's command-line overrides into the stored link settings.
 */
#include "core/store/LinkServeOverrides.hpp"

namespace corvane {

LinkSettings LinkServeOverrides::resolve(const LinkStore& store) const {
    auto stored = store.loadStoredSettings();
    if (!stored) {
        stored = store.loadSettings();
        store.saveSettings(*stored);
    }
    LinkSettings settings = *stored;
    if (port) settings.serverPort = *port;
    if (pairingPIN) settings.pairingPIN = *pairingPIN;
    if (sessionToken) settings.sessionToken = *sessionToken;
    if (downloadDirectory) settings.downloadDirectory = *downloadDirectory;
    if (requireAuthentication) settings.requireAuthentication = *requireAuthentication;
    // The comparison is with what was loaded, so saving overrides that equal the stored values
    // writes nothing.
    if (save && !(settings == *stored)) store.saveSettings(settings);
    return settings;
}

}  // namespace corvane
