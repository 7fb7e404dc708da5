#include "kit/foundation/IncomingFilePlacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "kit/foundation/FileNames.hpp"

namespace corvane::IncomingFilePlacement {
namespace {

// Other writers may take each free name just before us; give up after this many.
constexpr int kMaxAttempts = 100;

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string stagingTemplate(const std::filesystem::path& directory) {
    return (directory / ".corvane-incoming-XXXXXX").string();
}

// renameat2 refuses to overwrite; where a file system does not offer that,
// a hard link is just as exclusive for plain files.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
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
        const auto target = filenames::freeLocation(directory, fileName);
        const int error = renameNoReplace(staged, target);
        if (error == 0) return target;
        if (error != EEXIST) throwErrno(error, "rename to " + target.string());
    }
    throwErrno(EEXIST, "no free name for " + std::string(fileName) + " in " + directory.string());
}

}  // namespace corvane::IncomingFilePlacement
