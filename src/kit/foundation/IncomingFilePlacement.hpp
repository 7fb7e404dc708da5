#pragma once

// Puts files that arrive from outside (screenshots, pulled files, uploads) into a
// folder without ever replacing what is there, even when two arrive at the
// same moment: the item is staged under a hidden temporary name and then moved
// to the first free name (filenames::freeLocation) with a rename that
// refuses to overwrite.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::IncomingFilePlacement {

// Writes `bytes` to a new hidden file in `directory` and flushes it to disk.
std::filesystem::path writeStagingFile(const std::filesystem::path& directory, std::string_view bytes);
// Creates a new hidden, private folder in `directory`.
std::filesystem::path makeStagingDirectory(const std::filesystem::path& directory);
// Moves `staged` (a file or folder inside `directory`'s file system) to
// `directory`/`fileName`, or to the next free "name (n).ext" when that is
// taken, and returns where it went. Throws std::system_error.
std::filesystem::path moveToFreeName(const std::filesystem::path& staged, const std::filesystem::path& directory,
                                     std::string_view fileName);

}  // namespace corvane::IncomingFilePlacement
