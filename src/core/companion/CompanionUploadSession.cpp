/*
 * Streams an upload into a hidden, randomly named temporary file in the target directory while
 * hashing it, then either moves the file to a free final name or deletes it on destruction. The
 * intended order is write as bytes arrive, close, finishDigest, then keepAs. A session that is
 * never kept leaves no file behind.
 */
#include "core/companion/CompanionUploadSession.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "kit/foundation/IncomingFilePlacement.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

CompanionUploadSession::CompanionUploadSession(const std::filesystem::path& directory) : directory_(directory) {
    std::filesystem::create_directories(directory);
    tempPath_ = directory / ("." + Uuid::random().string() + ".corvane.tmp");
    // O_EXCL makes the open fail rather than reuse an existing file that happens to have the same
    // random name.
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::system_error(lastError(), tempPath_.string());
}

CompanionUploadSession::~CompanionUploadSession() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(tempPath_.c_str());
}

std::error_code CompanionUploadSession::write(std::string_view bytes) {
    hasher_.update(bytes);
    receivedBytes_ += static_cast<std::int64_t>(bytes.size());
    // A write may store fewer bytes than asked, so the loop resends the rest, and it retries when
    // a signal interrupts the call.
    while (!bytes.empty()) {
        const auto written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return lastError();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code CompanionUploadSession::close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return lastError();
    return {};
}

std::string CompanionUploadSession::finishDigest() { return hasher_.finishHex(); }

std::filesystem::path CompanionUploadSession::keepAs(std::string_view fileName) {
    auto placed = IncomingFilePlacement::moveToFreeName(tempPath_, directory_, fileName);
    kept_ = true;
    return placed;
}

}  // namespace corvane
