#include "kit/foundation/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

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
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(buffer).str();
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
