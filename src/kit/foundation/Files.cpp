#include "kit/foundation/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "kit/foundation/Uuid.hpp"

namespace corvane::files {
namespace {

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

}  // namespace

std::error_code writeAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const auto temp = target.parent_path() / ("." + target.filename().string() + "." + Uuid::random().string() + ".tmp");
    // Private to the user: settings files carry pairing credentials.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const auto ec = lastError();
        ::close(fd);
        ::unlink(temp.c_str());
        return ec;
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        const auto ec = lastError();
        ::unlink(temp.c_str());
        return ec;
    }
    return {};
}

std::optional<std::string> readAll(const std::filesystem::path& path) {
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return lastError();
    if (!writeAll(fd, bytes)) {
        const auto ec = lastError();
        ::close(fd);
        ::unlink(path.c_str());
        return ec;
    }
    if (::close(fd) != 0) {
        const auto ec = lastError();
        ::unlink(path.c_str());
        return ec;
    }
    return {};
}

}  // namespace corvane::files
