/*
 * Wraps POSIX calls for writes that replace a target atomically, for clearing the temporaries such
 * writes leave, and for reads that return whole content or nothing. writeAtomically, checkWritable
 * and isAtomicWriteTemporary share one temporary naming scheme. removeStaleTemporaries relies on
 * the flock that writeAtomically holds to skip files still in use. Failures come back as
 * std::error_code values or statuses built from errno.
 */
#include "kit/foundation/Files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/foundation/Uuid.hpp"

namespace corvane::files {
namespace {

// Must be read right after the failing call, before close or unlink can overwrite errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

// Writes all bytes, retrying short and interrupted writes.
bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::string_view kTemporarySuffix = ".tmp";

// The temporary sits in the target's own folder, so the final rename stays within one file system.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + "." + Uuid::random().string() + std::string(kTemporarySuffix));
}

}  // namespace

std::error_code writeAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const auto temp = temporaryPathFor(target);
    // Private to the user: settings files carry pairing credentials.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL refuses an existing name, so a colliding temporary is never reused.
    if (fd < 0) return lastError();
    // Held until the descriptor closes (or the process dies): a clean-up leaves a locked temporary alone.
    ::flock(fd, LOCK_EX);
    // Renamed before the descriptor closes, so that the lock covers the temporary file's whole life.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        // Captured before close and unlink, which may change errno.
        const auto ec = lastError();
        ::close(fd);
        ::unlink(temp.c_str());
        return ec;
    }
    ::close(fd);
    return {};
}

bool isAtomicWriteTemporary(std::string_view name, std::string_view targetName) {
    // "." + target + "." + 36-character UUID + ".tmp"
    constexpr std::size_t kUuidLength = 36;
    // For a target "settings.json" (13 characters) the name must be 1 + 13 + 1 + 36 + 4 = 55
    // characters long.
    if (name.size() != 1 + targetName.size() + 1 + kUuidLength + kTemporarySuffix.size()) return false;
    if (!name.starts_with('.') || name.substr(1, targetName.size()) != targetName) return false;
    if (name[1 + targetName.size()] != '.' || !name.ends_with(kTemporarySuffix)) return false;
    // The 36 characters after the second dot must parse as a UUID, so a similar name with other
    // text there is rejected.
    return Uuid::parse(name.substr(2 + targetName.size(), kUuidLength)).has_value();
}

std::vector<std::string> removeStaleTemporaries(const std::filesystem::path& folder,
                                                const std::function<bool(std::string_view name)>& isOurs,
                                                std::chrono::system_clock::time_point olderThan) {
    // Compared with modification times counted in nanoseconds since the epoch.
    const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(olderThan.time_since_epoch()).count();
    std::vector<std::string> removed;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return removed;
    // On success the stream owns dirFd and closedir closes it; only on failure must it be closed
    // here.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return removed;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isOurs(name)) continue;
        // Opened without following links or blocking; the checks are made on what was opened.
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // Symbolic links fail O_NOFOLLOW and are skipped, as is anything else that cannot be
        // opened.
        if (fd < 0) continue;
        struct stat info {};
        // Stale means a regular file owned by the effective user, modified before the limit, and
        // lockable without waiting; a writer still holding its lock makes the flock fail.
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                           static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec < limit &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // The name must still be the file examined when it is unlinked.
        struct stat current {};
        // An inode or device mismatch means the name now points to something other than the file
        // opened and checked, and nothing is removed.
        if (stale && ::fstatat(dirFd, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
            current.st_ino == info.st_ino && current.st_dev == info.st_dev && ::unlinkat(dirFd, name.c_str(), 0) == 0) {
            removed.push_back(name);
        }
        ::close(fd);
    }
    ::closedir(dir);
    // Empty when the folder cannot be opened.
    return removed;
}

std::error_code checkWritable(const std::filesystem::path& folder) {
    // The probe is named like a writeAtomically temporary of "write-check", so
    // isAtomicWriteTemporary(name, "write-check") matches it.
    const auto probe = temporaryPathFor(folder / "write-check");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

BoundedRead readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    BoundedRead result;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Below a file instead of a folder there is no file either.
        result.status = errno == ENOENT || errno == ENOTDIR ? BoundedRead::Status::missing : BoundedRead::Status::unreadable;
        result.error = lastError();
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.status = BoundedRead::Status::unreadable;
        result.error = lastError();
    } else if (!S_ISREG(info.st_mode)) {
        result.status = BoundedRead::Status::notRegularFile;
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        result.status = BoundedRead::Status::tooLarge;
        result.size = static_cast<std::uint64_t>(info.st_size);
    } else {
        // The reserve uses fstat's size; the loop still reads until end of file, whatever the
        // size.
        result.bytes.reserve(static_cast<std::size_t>(info.st_size));
        char chunk[65536];
        while (true) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                result.bytes.append(chunk, static_cast<std::size_t>(n));
                // A file that grows while it is read is held to the same limit.
                if (result.bytes.size() > maxBytes) {
                    result.status = BoundedRead::Status::tooLarge;
                    result.size = result.bytes.size();
                    // On tooLarge or unreadable no partial bytes are returned.
                    result.bytes.clear();
                    break;
                }
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                result.status = BoundedRead::Status::unreadable;
                result.error = lastError();
                result.bytes.clear();
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

std::optional<std::string> readAll(const std::filesystem::path& path) {
    // No size limit or file-type check: the whole content is held in memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            content.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // A directory (EISDIR) or a failing device: nothing, never a partial text.
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

std::error_code createExclusive(const std::filesystem::path& path, std::string_view bytes) {
    // Mode 0644 before the umask, so others may read it, unlike writeAtomically's 0600.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return lastError();
    if (!writeAll(fd, bytes)) {
        const auto ec = lastError();
        ::close(fd);
        ::unlink(path.c_str());
        return ec;
    }
    // A failing close is treated like a failed write: the file is unlinked.
    if (::close(fd) != 0) {
        const auto ec = lastError();
        ::unlink(path.c_str());
        return ec;
    }
    return {};
}

}  // namespace corvane::files
