#pragma once

// Small file-system helpers shared by the stores and services.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane::files {

// Writes a temporary file in the target's folder, fsyncs it and renames it
// over the target; the temporary file is removed on failure. The file is
// readable by its owner only. The temporary file is named
// ".<target name>.<UUID>.tmp" and is locked (flock) while it is written, so
// that a clean-up can tell a live one from one left by a killed process.
std::error_code writeAtomically(const std::filesystem::path& target, std::string_view bytes);

// Whether `name` is one of writeAtomically's temporary files for a target named `targetName`.
bool isAtomicWriteTemporary(std::string_view name, std::string_view targetName);

// Removes the temporary files of writeAtomically in `folder` that `isOurs`
// accepts and that were last changed before `olderThan`: only regular files
// of the current user that no writer holds locked. Returns their names.
std::vector<std::string> removeStaleTemporaries(const std::filesystem::path& folder,
                                                const std::function<bool(std::string_view name)>& isOurs,
                                                std::chrono::system_clock::time_point olderThan);

// Whether files can be created in `folder`: creates and removes a temporary file there.
std::error_code checkWritable(const std::filesystem::path& folder);

// A whole file read with a size limit, never blocking on a FIFO or device.
struct BoundedRead {
    enum class Status { ok, missing, notRegularFile, tooLarge, unreadable };
    Status status = Status::ok;
    std::string bytes;     // ok: the file's content
    std::uint64_t size = 0;  // tooLarge: the size found
    std::error_code error;   // unreadable: why
};
BoundedRead readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readAll(const std::filesystem::path& path);

// Creates `path` exclusively (O_EXCL) and writes `bytes`. Fails with
// errc::file_exists when something is already there; a partly written file is removed.
std::error_code createExclusive(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvane::files
