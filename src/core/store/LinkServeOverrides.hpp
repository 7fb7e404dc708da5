#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/LinkSettings.hpp"
#include "core/store/LinkStore.hpp"

namespace corvane {

// Options that override the stored settings for one run of `corvane serve`.
struct LinkServeOverrides {
    std::optional<std::uint16_t> port;
    std::optional<std::string> pairingPIN;
    std::optional<std::string> sessionToken;
    std::optional<std::string> downloadDirectory;
    std::optional<bool> requireAuthentication;
    // Write the overrides into the settings file too.
    bool save = false;

    // The settings to serve with: the stored ones, or on a first start fresh
    // defaults, which are written at once so that the PIN and token stay the
    // same across runs; then the overrides, written only when `save` is set.
    LinkSettings resolve(const LinkStore& store) const;
};

}  // namespace corvane
