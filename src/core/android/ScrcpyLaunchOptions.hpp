#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvane {

// Per-launch additions to a mirror preset. The overrides only add a flag:
// false never removes one that the preset carries.
struct ScrcpyLaunchOptions {
    std::optional<std::string> windowTitle;
    bool alwaysOnTop = false;
    std::optional<bool> stayAwakeOverride;
    std::optional<bool> noAudioOverride;

    friend bool operator==(const ScrcpyLaunchOptions&, const ScrcpyLaunchOptions&) = default;
};

void to_json(nlohmann::json& json, const ScrcpyLaunchOptions& options);
void from_json(const nlohmann::json& json, ScrcpyLaunchOptions& options);

}  // namespace corvane
