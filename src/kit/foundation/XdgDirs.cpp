/*
 * Resolves the user's home and the XDG base directories from the environment, accepting only
 * absolute values. It looks up named user directories in user-dirs.dirs under the config home, and
 * falls back to a folder under home.
 */
#include "kit/foundation/XdgDirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::xdg {
namespace {

// A relative or empty value counts as unset, so the fallback is used.
std::filesystem::path absoluteEnv(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return value;
    return fallback;
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    // Last resort when neither $HOME nor the password entry gives an absolute path.
    return "/";
}

std::filesystem::path configHome() { return absoluteEnv("XDG_CONFIG_HOME", homeDirectory() / ".config"); }
std::filesystem::path dataHome() { return absoluteEnv("XDG_DATA_HOME", homeDirectory() / ".local" / "share"); }
std::filesystem::path stateHome() { return absoluteEnv("XDG_STATE_HOME", homeDirectory() / ".local" / "state"); }

std::filesystem::path userDirectory(std::string_view name, std::string_view fallback) {
    // Lines look like: XDG_DOWNLOAD_DIR="$HOME/Downloads"
    const std::string key = "XDG_" + std::string(name) + "_DIR";
    // When the file cannot be read, every name gets its fallback.
    if (const auto content = files::readAll(configHome() / "user-dirs.dirs")) {
        for (const auto rawLine : text::splitLines(*content)) {
            const auto line = text::trimBlanks(rawLine);
            // Requiring the '=' right after the key keeps XDG_DOWNLOAD_DIR from matching a longer
            // key that shares its start.
            if (line.empty() || line[0] == '#' || !line.starts_with(key + "=")) continue;
            std::string_view value = line.substr(key.size() + 1);
            if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
            value = value.substr(1, value.size() - 2);
            std::string path;
            // Only a leading $HOME is expanded: "$HOME/Downloads" with home /home/u gives
            // /home/u/Downloads. Other relative forms are skipped.
            if (value.starts_with("$HOME")) {
                path = homeDirectory().string() + std::string(value.substr(5));
            } else if (value.starts_with("/")) {
                path = std::string(value);
            } else {
                continue;
            }
            // xdg-user-dir treats a directory equal to $HOME as "not configured".
            if ((std::filesystem::path(path) / "").lexically_normal() != (homeDirectory() / "").lexically_normal()) return path;
        }
    }
    // Reached when no line gives a usable path; otherwise the first usable line wins and later
    // duplicates are ignored.
    return homeDirectory() / std::string(fallback);
}

}  // namespace corvane::xdg
