#pragma once

// Where a Linux desktop keeps things (XDG base and user directories).

#include <filesystem>
#include <string_view>

namespace corvane::xdg {

// $HOME, else the password database's home directory, else "/".
std::filesystem::path homeDirectory();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path configHome();
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::filesystem::path dataHome();
// $XDG_STATE_HOME when absolute, else ~/.local/state.
std::filesystem::path stateHome();

// A user directory as `xdg-user-dir NAME` answers it ("DOWNLOAD", "DESKTOP",
// "PICTURES", ...): the entry of $XDG_CONFIG_HOME/user-dirs.dirs with $HOME
// expanded, else ~/<fallback> (for example "Downloads").
std::filesystem::path userDirectory(std::string_view name, std::string_view fallback);

}  // namespace corvane::xdg
