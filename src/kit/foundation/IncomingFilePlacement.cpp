/*
 * Places incoming items under free names in a folder without overwriting. Content is first put
 * into a hidden ".corvane-incoming-" file or folder, then moved by a rename that fails instead of
 * replacing. moveToFreeName retries with a fresh free name whenever another writer wins one, and
 * after success sweeps staging items left unchanged past the cutoff. receiveThroughStaging wraps
 * these steps and removes its staging folder on success and failure alike.
 */
#include "kit/foundation/IncomingFilePlacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>
#include <cerrno>
#include <string>
#include <system_error>

#include "kit/foundation/FileNames.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::IncomingFilePlacement {
namespace {

// Other writers may take each free name just before us; give up after this many.
constexpr int kMaxAttempts = 100;

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Shared by the staging names made here and by removeAbandonedStaging, which recognizes items only
// by this prefix.
constexpr std::string_view kStagingPrefix = ".corvane-incoming-";

std::string stagingTemplate(const std::filesystem::path& directory) {
    return (directory / (std::string(kStagingPrefix) + "XXXXXX")).string();
}

// The process's umask, read without changing it (umask() would, for every thread).
mode_t currentUmask() {
    if (const auto status = files::readAll("/proc/self/status")) {
        for (const auto line : text::splitLines(*status)) {
            if (!line.starts_with("Umask:")) continue;
            mode_t mask = 0;
            // Reads the octal digits after "Umask:", for example "0022" giving 022; any other
            // character falls back to 022, as does a missing line or file.
            for (const char c : text::trimBlanks(line.substr(6))) {
                if (c < '0' || c > '7') return 022;
                mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(c - '0'));
            }
            return mask & 0777;
        }
    }
    return 022;
}

// Gives a staged file or folder the mode the user's own new files get.
void giveNormalMode(const std::filesystem::path& staged) {
    struct stat info {};
    if (::lstat(staged.c_str(), &info) != 0) throwErrno(errno, "stat " + staged.string());
    // chmod would follow a link and change its target, so a link keeps its mode.
    if (S_ISLNK(info.st_mode)) return;
    // With umask 022 a folder gets 0755 and a file 0644; only this top item changes, not what a
    // folder contains.
    const mode_t mode = (S_ISDIR(info.st_mode) ? 0777 : 0666) & ~currentUmask();
    if (::chmod(staged.c_str(), mode) != 0) throwErrno(errno, "chmod " + staged.string());
}

// True when neither `item` nor anything in it (links not followed) was modified at or after `cutoff`.
bool unchangedSince(const std::filesystem::path& item, std::time_t cutoff) {
    const auto isOld = [cutoff](const std::filesystem::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && info.st_mtime < cutoff;
    };
    // Strictly older than the cutoff; an item that cannot be stat'ed counts as changed and is
    // kept.
    if (!isOld(item)) return false;
    std::error_code error;
    if (std::filesystem::symlink_status(item, error).type() != std::filesystem::file_type::directory) return !error;
    // The iterator does not follow directory links, and any error ends the walk with false, so an
    // unreadable subtree keeps the whole item.
    for (auto it = std::filesystem::recursive_directory_iterator(item, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!isOld(it->path())) return false;
    }
    return !error;
}

// renameat2 refuses to overwrite; where a file system does not offer that,
// a hard link is just as exclusive for plain files.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only an unsupported flag falls back to link; EEXIST and other errors go straight to the
    // caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link fails with EEXIST when the target exists; a folder cannot be hard-linked, so for a
    // folder link's error is returned.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::filesystem::path writeStagingFile(const std::filesystem::path& directory, std::string_view bytes) {
    std::string name = stagingTemplate(directory);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throwErrno(errno, "mkstemp " + name);
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(name.c_str());
        throwErrno(error, "write " + name);
    }
    return name;
}

std::filesystem::path makeStagingDirectory(const std::filesystem::path& directory) {
    std::string name = stagingTemplate(directory);
    if (::mkdtemp(name.data()) == nullptr) throwErrno(errno, "mkdtemp " + name);
    return name;
}

std::filesystem::path moveToFreeName(const std::filesystem::path& staged, const std::filesystem::path& directory,
                                     std::string_view fileName) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // The free name is recomputed on each attempt because another writer may have taken the
        // previous one.
        const auto target = filenames::freeLocation(directory, fileName);
        // Set once, before the first rename, so the item never appears under its final name with
        // the staging mode.
        if (attempt == 0) giveNormalMode(staged);
        const int error = renameNoReplace(staged, target);
        if (error == 0) {
            // The sweep uses the default age, so the caller's own freshly created staging folder
            // is not touched.
            removeAbandonedStaging(directory);
            return target;
        }
        // Only EEXIST, a lost race for the name, leads to another attempt.
        if (error != EEXIST) throwErrno(error, "rename to " + target.string());
    }
    throwErrno(EEXIST, "no free name for " + std::string(fileName) + " in " + directory.string());
}

std::filesystem::path receiveThroughStaging(const std::filesystem::path& directory, std::string_view fileName,
                                            const std::function<void(const std::filesystem::path& staged)>& fill) {
    const auto staging = makeStagingDirectory(directory);
    const auto cleanUp = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
    };
    try {
        const auto staged = staging / fileName;
        fill(staged);
        // Only the moved item leaves the staging folder; cleanUp then removes the folder and
        // anything else fill left in it.
        auto target = moveToFreeName(staged, directory, fileName);
        cleanUp();
        return target;
    } catch (...) {
        cleanUp();
        throw;
    }
}

void removeAbandonedStaging(const std::filesystem::path& directory, std::chrono::seconds age) {
    std::error_code error;
    // With the default age of one hour the cutoff is now minus 3600 seconds.
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(age.count());
    std::vector<std::filesystem::path> abandoned;
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (!it->path().filename().string().starts_with(kStagingPrefix)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || info.st_uid != ::geteuid()) continue;
        if (unchangedSince(it->path(), cutoff)) abandoned.push_back(it->path());
    }
    // Removed only after the walk, so the directory is not changed while it is iterated; removal
    // errors are ignored.
    for (const auto& item : abandoned) std::filesystem::remove_all(item, error);
}

}  // namespace corvane::IncomingFilePlacement
