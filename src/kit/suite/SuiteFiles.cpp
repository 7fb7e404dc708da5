/*
 * Checks ownership, type and permission bits before a suite file is read or a suite folder is
 * used. readOwnFile opens without following a final symbolic link and reads only a regular file of
 * the effective user within a size cap. isPrivateDirectory tests a folder with lstat, and
 * makePrivateDirectory creates one, then verifies it and tightens its mode. Each reports failure
 * through its result: nothing, false or an error code.
 */
#include "kit/suite/SuiteFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::suitefiles {

std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_NONBLOCK
    // keeps the open from waiting on a FIFO, which the S_ISREG check then rejects.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> contents;
    // The checks use fstat on the opened descriptor, so the file tested is the one read. The size
    // cap is applied before any byte is read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        static_cast<std::size_t>(info.st_size) <= maxBytes) {
        std::string bytes;
        char chunk[16384];
        while (true) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // A read cut short by a signal is retried rather than treated as an error.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            // Only end of file fills the result; a read error or an overgrown file leaves it
            // empty.
            if (n == 0) {
                contents = std::move(bytes);
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
            if (bytes.size() > maxBytes) break;  // grew while being read
        }
    }
    ::close(fd);
    return contents;
}

// lstat does not follow links, so a symbolic link to a folder fails S_ISDIR. Only the permission
// bits are compared: 0750 or 0600 fails, and 0700 passes.
bool isPrivateDirectory(const std::filesystem::path& directory) {
    struct stat info {};
    return ::lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
}

std::error_code makePrivateDirectory(const std::filesystem::path& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory.parent_path(), ec);
    if (ec) return ec;
    // An existing path is accepted here and then verified by the checks below.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) return {errno, std::generic_category()};
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    if (info.st_uid != ::geteuid()) return std::make_error_code(std::errc::permission_denied);
    // chmod runs only for a folder already found to be the user's own, and only when its mode
    // differs from 0700.
    if ((info.st_mode & 0777) != 0700 && ::chmod(directory.c_str(), 0700) != 0) return {errno, std::generic_category()};
    return {};
}

}  // namespace corvane::suitefiles
