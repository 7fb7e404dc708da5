#pragma once

// Small file-system helpers shared by the stores and services.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::files {

// Writes a temporary file in the target's folder, fsyncs it and renames it
// over the target; the temporary file is removed on failure. The file is
// readable by its owner only.
std::error_code writeAtomically(const std::filesystem::path& target, std::string_view bytes);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readAll(const std::filesystem::path& path);

// Creates `path` exclusively (O_EXCL) and writes `bytes`. Fails with
// errc::file_exists when something is already there; a partly written file is removed.
std::error_code createExclusive(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvane::files
