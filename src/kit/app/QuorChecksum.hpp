#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace corvane::QuorChecksum {

// SHA-256 of a file's contents as 64 lower-case hex digits, read in chunks of
// at most `chunkSize` bytes (at least 1). Throws std::system_error when the
// file cannot be opened or read. Blocking: call it off the UI thread.
std::string sha256(const std::filesystem::path& file, std::size_t chunkSize = 1024 * 1024);

}  // namespace corvane::QuorChecksum
