#pragma once

// Puts files that arrive from outside (screenshots, pulled files, uploads) into a
// folder without ever replacing what is there, even when two arrive at the
// same moment: the item is staged under a hidden temporary name and then moved
// to the first free name (filenames::freeLocation) with a rename that
// refuses to overwrite. What arrives is the user's own file: it gets the mode a
// file the user creates gets (0666 or, for a folder, 0777, minus the umask),
// not the private mode of the staging step.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::IncomingFilePlacement {

// Writes `bytes` to a new hidden file in `directory` and flushes it to disk.
std::filesystem::path writeStagingFile(const std::filesystem::path& directory, std::string_view bytes);
// Creates a new hidden, private folder in `directory`.
std::filesystem::path makeStagingDirectory(const std::filesystem::path& directory);
// Moves `staged` (a file or folder inside `directory`'s file system) to
// `directory`/`fileName`, or to the next free "name (n).ext" when that is
// taken, and returns where it went, with the user's normal mode (the top item;
// a symbolic link is left as it is). Afterwards it removes what killed runs
// left in `directory` (removeAbandonedStaging). Throws std::system_error.
std::filesystem::path moveToFreeName(const std::filesystem::path& staged, const std::filesystem::path& directory,
                                     std::string_view fileName);

// Receives a file (or folder) through a new staging folder in `directory`:
// `fill` writes it at the path it is given (named `fileName`, inside the
// staging folder), then it takes a free name as with moveToFreeName. The
// staging folder is removed in every case; what `fill` throws passes on.
std::filesystem::path receiveThroughStaging(const std::filesystem::path& directory, std::string_view fileName,
                                            const std::function<void(const std::filesystem::path& staged)>& fill);

// How long a staging item may sit unchanged before it counts as left behind.
inline constexpr std::chrono::hours kAbandonedStagingAge{1};

// Removes this user's ".corvane-incoming-*" files and folders in `directory`
// in which nothing was modified for `age`: a run killed between staging and
// moving leaves them. Staging that is still being written is younger. Never throws.
void removeAbandonedStaging(const std::filesystem::path& directory,
                            std::chrono::seconds age = kAbandonedStagingAge);

}  // namespace corvane::IncomingFilePlacement
