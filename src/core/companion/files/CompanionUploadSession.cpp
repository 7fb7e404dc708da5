/*
 * Writes one upload into a hidden temporary file in the download folder while hashing the same
 * bytes, then either moves the file to a free final name or lets the destructor delete it. The
 * constructor creates the folder and the file, write appends and hashes, close releases the
 * descriptor, finishDigest yields the hash, and keepAs marks the file as kept so the destructor
 * leaves it alone. Temporary names are a dot, a random UUID and a fixed suffix. That shape lets
 * removeLeftovers recognise files from earlier processes, with processStart as the age cutoff.
 */
#include "core/companion/files/CompanionUploadSession.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "kit/foundation/IncomingFilePlacement.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {
namespace {

// Must be called right after the failing call, before anything else can change errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

constexpr std::string_view kTempPrefix = ".";
constexpr std::string_view kTempSuffix = ".corvane.tmp";

// Taken while the program loads, before any session can exist.
const auto kProcessStart = std::chrono::system_clock::now();

// The leading dot hides the file from ordinary listings, and the random UUID keeps concurrent
// sessions from picking the same name.
std::string tempName() { return std::string(kTempPrefix) + Uuid::random().string() + std::string(kTempSuffix); }

bool isTempName(std::string_view name) {
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
    name.remove_prefix(kTempPrefix.size());
    name.remove_suffix(kTempSuffix.size());
    // Only a 36-character middle that Uuid::parse accepts counts, so other dot files that happen
    // to end in the suffix are left alone.
    return name.size() == 36 && Uuid::parse(name).has_value();
}

}  // namespace

CompanionUploadSession::CompanionUploadSession(const std::filesystem::path& directory) : directory_(directory) {
    std::filesystem::create_directories(directory);
    tempPath_ = directory / tempName();
    // O_EXCL makes the call fail rather than reuse an existing file of the same name, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::system_error(lastError(), tempPath_.string());
}

CompanionUploadSession::~CompanionUploadSession() {
    if (fd_ >= 0) ::close(fd_);
    // Unless keepAs ran, the partial file is unlinked here, whatever path ended the session.
    if (!kept_) ::unlink(tempPath_.c_str());
}

std::error_code CompanionUploadSession::write(std::string_view bytes) {
    // The hash and the count cover the whole piece up front. The loop then handles short writes by
    // advancing past what write accepted, and retries when a signal interrupts the call.
    hasher_.update(bytes);
    receivedBytes_ += static_cast<std::int64_t>(bytes.size());
    while (!bytes.empty()) {
        const auto written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return lastError();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code CompanionUploadSession::close() {
    // The exchange makes close idempotent: a second call, or the destructor, sees -1 and does
    // nothing.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return lastError();
    return {};
}

std::string CompanionUploadSession::finishDigest() { return hasher_.finishHex(); }

std::chrono::system_clock::time_point CompanionUploadSession::processStart() { return kProcessStart; }

std::size_t CompanionUploadSession::removeLeftovers(const std::filesystem::path& directory,
                                                    std::chrono::system_clock::time_point olderThan) {
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (!isTempName(path.filename().string())) continue;
        struct stat info {};
        // lstat: a link with such a name is not ours to follow.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // Converts the file's modification time into a system_clock point, so it can be compared
        // with a cutoff such as processStart.
        const auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // Files written by this process's own sessions are newer than processStart, so they
        // survive.
        if (modified >= olderThan) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

std::filesystem::path CompanionUploadSession::keepAs(std::string_view fileName) {
    auto placed = IncomingFilePlacement::moveToFreeName(tempPath_, directory_, fileName);
    // Set only after moveToFreeName returns. If it throws, kept_ stays false and the destructor
    // still unlinks the temporary file.
    kept_ = true;
    return placed;
}

}  // namespace corvane
