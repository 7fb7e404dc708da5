#pragma once

// Puts files that arrive from a device (screenshots, pulled files) into a
// folder without ever replacing what is there, even when two arrive at the
// same moment: the item is staged under a hidden temporary name and then moved
// to the first free name with a rename that refuses to overwrite.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::AndroidFilePlacement {

// The same naming rules as LinkNetworkHelpers::sanitizeIncomingFileName and
// uniqueSaveURL, kept here so the bridge does not pull in the companion server.
// A file name that stays inside its folder; never empty ("corvane-file.bin").
std::string safeFileName(std::string_view name);
// `directory`/`fileName` when nothing is there, else the first free
// "base (n).ext" for n = 1 ... 9999, else a UUID-prefixed name.
std::filesystem::path freeLocation(const std::filesystem::path& directory, std::string_view fileName);

// Writes `bytes` to a new hidden file in `directory` and flushes it to disk.
std::filesystem::path writeStagingFile(const std::filesystem::path& directory, std::string_view bytes);
// Creates a new hidden, private folder in `directory`.
std::filesystem::path makeStagingDirectory(const std::filesystem::path& directory);
// Moves `staged` (a file or folder inside `directory`'s file system) to
// `directory`/`fileName`, or to the next free "name (n).ext" when that is
// taken, and returns where it went. Throws std::system_error.
std::filesystem::path moveToFreeName(const std::filesystem::path& staged, const std::filesystem::path& directory,
                                     std::string_view fileName);

}  // namespace corvane::AndroidFilePlacement
