/*
 * Computes SHA-256 through OpenSSL's EVP interface, either piece by piece with Sha256 or over a
 * whole buffer or file. Sha256 owns an EVP digest context through Context, which is freed with it.
 * The file variant feeds chunks read with POSIX read() into one Sha256.
 */
#include "kit/app/QuorChecksum.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace corvane::QuorChecksum {
namespace {

// Closes the descriptor when the scope ends, including when a read error throws.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

struct Sha256::Context {
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(digest); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // Fails when the context could not be allocated or the SHA-256 digest could not be set up.
    if (!context_->digest || EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr) != 1) {
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory), "SHA-256 unavailable");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()); }

std::string Sha256::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->digest, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Writes the high nibble, then the low one: the byte 0xA7 becomes "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finishHex();
}

std::string sha256(const std::filesystem::path& file, std::size_t chunkSize) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwErrno("cannot open " + file.string());
    const Descriptor guard{fd};
    Sha256 hash;
    // The buffer holds at least one byte, because a zero-length read returns 0 and would be taken
    // as end of file.
    std::vector<char> buffer(std::max<std::size_t>(chunkSize, 1));
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A read interrupted by a signal before it got any data is retried.
            if (errno == EINTR) continue;
            throwErrno("cannot read " + file.string());
        }
        if (n == 0) break;
        hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    return hash.finishHex();
}

}  // namespace corvane::QuorChecksum
