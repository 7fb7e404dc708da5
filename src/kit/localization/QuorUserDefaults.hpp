#pragma once

// The application's small persistent preferences ("user defaults"): one JSON
// object of keys to values, kept in memory and written atomically on change.

#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane {

class QuorUserDefaults {
public:
    // $XDG_CONFIG_HOME/corvane/preferences.json (default ~/.config/...). The
    // location is looked up on every access, so a changed XDG_CONFIG_HOME
    // takes effect at once.
    static QuorUserDefaults& standard();
    static std::string standardLocation();

    // Preferences kept in the file that `location` names (a path as text:
    // it is asked for on every access and text compares cheaply).
    explicit QuorUserDefaults(std::function<std::string()> location);

    // The text stored under `key`; nothing when absent or not a text.
    std::optional<std::string> string(std::string_view key) const;
    // Stores the text and writes the file. The value is kept in memory even
    // when the file cannot be written (the error is returned).
    std::error_code setString(std::string_view key, std::string_view value);

private:
    // The preferences of the current location, read from disk when the
    // location changed. A missing or damaged file counts as empty.
    nlohmann::json& loadedValues() const;

    std::function<std::string()> location_;
    mutable std::mutex mutex_;
    mutable std::optional<std::string> loadedFrom_;
    mutable nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace corvane
