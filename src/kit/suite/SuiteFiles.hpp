#pragma once

// File checks shared by the suite buses: only the user's own files in the
// user's own private folders are trusted.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace corvane::suitefiles {

// The contents of a regular file owned by the current user, not followed
// through a symbolic link, of at most `maxBytes`; nothing otherwise.
std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t maxBytes);
// Whether `directory` is a folder owned by the current user with mode 0700.
bool isPrivateDirectory(const std::filesystem::path& directory);
// Creates `directory` (and its parents) and makes it 0700 when it is the user's own.
std::error_code makePrivateDirectory(const std::filesystem::path& directory);

}  // namespace corvane::suitefiles
