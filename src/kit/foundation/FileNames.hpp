#pragma once

// Naming rules for files that arrive from outside (phone uploads, files pulled
// from a device): a name that stays inside its folder, and a free name that
// never replaces what is already there.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::filenames {

// The last path component with separators, reserved, control and format
// characters replaced by "_", trimmed, leading dots and ".." removed; never
// empty ("corvane-file.bin").
std::string sanitize(std::string_view name);

// `directory`/`fileName` when nothing is there, else the first free
// "base (n).ext" for n = 1 ... 9999, else a UUID-prefixed name. Anything that
// cannot be checked counts as taken.
std::filesystem::path freeLocation(const std::filesystem::path& directory, std::string_view fileName);

}  // namespace corvane::filenames
