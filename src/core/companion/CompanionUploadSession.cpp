#include "core/companion/CompanionUploadSession.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <openssl/evp.h>

#include "kit/foundation/IncomingFilePlacement.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

struct CompanionUploadSession::Hasher {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Hasher() { EVP_MD_CTX_free(context); }
};

CompanionUploadSession::CompanionUploadSession(const std::filesystem::path& directory)
    : directory_(directory), hasher_(std::make_unique<Hasher>()) {
    std::filesystem::create_directories(directory);
    tempPath_ = directory / ("." + Uuid::random().string() + ".corvane.tmp");
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::system_error(lastError(), tempPath_.string());
    if (!hasher_->context || EVP_DigestInit_ex(hasher_->context, EVP_sha256(), nullptr) != 1) {
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory), "SHA-256");
    }
}

CompanionUploadSession::~CompanionUploadSession() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(tempPath_.c_str());
}

std::error_code CompanionUploadSession::write(std::string_view bytes) {
    EVP_DigestUpdate(hasher_->context, bytes.data(), bytes.size());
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
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return lastError();
    return {};
}

std::string CompanionUploadSession::finishDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hasher_->context, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xF]);
    }
    return hex;
}

std::filesystem::path CompanionUploadSession::keepAs(std::string_view fileName) {
    auto placed = IncomingFilePlacement::moveToFreeName(tempPath_, directory_, fileName);
    kept_ = true;
    return placed;
}

}  // namespace corvane
