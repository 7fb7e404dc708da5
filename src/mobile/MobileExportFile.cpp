/*
 * Streams bytes into a hidden, uniquely named temporary file next to the target and renames it
 * over the target on commit; the destructor removes the temporary whenever commit did not
 * complete.
 */
#include "mobile/MobileExportFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "kit/foundation/Uuid.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error = errno) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

MobileExportFile::MobileExportFile(fs::path target) : target_(std::move(target)) {
    std::error_code ec;
    if (target_.has_parent_path()) fs::create_directories(target_.parent_path(), ec);
    if (ec) throw fs::filesystem_error("cannot create the folder", target_.parent_path(), ec);
    // A target "out.txt" with no folder gives ".out.txt.<uuid>.tmp" in the current directory, as
    // the empty parent path adds nothing.
    temporary_ = target_.parent_path() / ("." + target_.filename().string() + "." + Uuid::random().string() + ".tmp");
    // 0666: the open applies the umask, as for any file the user makes.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("cannot write the file", target_);
}

MobileExportFile::~MobileExportFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

void MobileExportFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write resumes after the bytes already written, and an interrupted call is
        // retried.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write the file", target_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void MobileExportFile::commit() {
    // fsync comes before rename so the renamed file already holds its bytes; if either fails, fd_
    // stays open and the destructor closes it and removes the temporary.
    if (::fsync(fd_) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot write the file", target_);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace corvane
