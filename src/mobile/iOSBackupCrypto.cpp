/*
 * Implements the backup ciphers on OpenSSL's EVP interface. pbkdf2 builds one PreparedHMAC from
 * the password and runs the PBKDF2 block loop over it. It counts HMAC calls so that the optional
 * callback can watch progress and stop the work. unwrapKey and decryptInPlace each open a cipher
 * context for a single call. Every context is held by a unique_ptr with its matching free
 * function, so each early return releases it.
 */
#include "mobile/iOSBackupCrypto.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace corvane {
namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// HMAC with the key's inner and outer pads hashed once; each round then copies
// the two prepared states, as OpenSSL's own PBKDF2 does.
class PreparedHMAC {
public:
    // As HMAC requires, a key longer than the digest's block is hashed first, and a shorter one is
    // zero-padded to the block. Example: SHA-256's block is 64 bytes, so a 100-byte password
    // becomes its 32-byte hash followed by 32 zeros.
    PreparedHMAC(const EVP_MD* md, std::string_view key) : md_(md), size_(EVP_MD_get_size(md)) {
        const int block = EVP_MD_get_block_size(md);
        std::string padded(static_cast<std::size_t>(block), '\0');
        if (key.size() > static_cast<std::size_t>(block)) {
            unsigned int length = 0;
            EVP_Digest(key.data(), key.size(), reinterpret_cast<unsigned char*>(padded.data()), &length, md, nullptr);
        } else {
            std::copy(key.begin(), key.end(), padded.begin());
        }
        std::string innerPad = padded, outerPad = padded;
        for (auto& c : innerPad) c = static_cast<char>(c ^ 0x36);
        for (auto& c : outerPad) c = static_cast<char>(c ^ 0x5c);
        // Each prepared context has already absorbed one full pad block, so later mac calls never
        // hash the key again.
        const auto prepare = [this](DigestContext& context, const std::string& pad) {
            context.reset(EVP_MD_CTX_new());
            EVP_DigestInit_ex(context.get(), md_, nullptr);
            EVP_DigestUpdate(context.get(), pad.data(), pad.size());
        };
        prepare(inner_, innerPad);
        prepare(outer_, outerPad);
        // work_ is reused by every mac call, so one PreparedHMAC must not be used from two threads
        // at once.
        work_.reset(EVP_MD_CTX_new());
    }

    int size() const { return size_; }

    // out = HMAC(key, message); `out` may alias `message`.
    void mac(const unsigned char* message, std::size_t length, unsigned char* out) {
        // The message is fully absorbed into work_ before out is written, which is why pbkdf2 can
        // pass the same buffer as both.
        unsigned char innerHash[EVP_MAX_MD_SIZE];
        EVP_MD_CTX_copy_ex(work_.get(), inner_.get());
        EVP_DigestUpdate(work_.get(), message, length);
        EVP_DigestFinal_ex(work_.get(), innerHash, nullptr);
        EVP_MD_CTX_copy_ex(work_.get(), outer_.get());
        EVP_DigestUpdate(work_.get(), innerHash, static_cast<std::size_t>(size_));
        EVP_DigestFinal_ex(work_.get(), out, nullptr);
    }

private:
    const EVP_MD* md_;
    int size_;
    DigestContext inner_, outer_, work_;
};

}  // namespace

// SHA-1 yields 20 bytes per block, so a 32-byte key needs two blocks and twice the rounds;
// SHA-256's 32 bytes need one. Example: 10 000 rounds of SHA-1 give 20 000.
std::uint64_t iOSBackupCrypto::roundsFor(Digest digest, std::uint32_t rounds) {
    return std::uint64_t{rounds} * (digest == Digest::sha1 ? 2 : 1);
}

std::optional<std::string> iOSBackupCrypto::pbkdf2(Digest digest, std::string_view password, std::string_view salt,
                                                   std::uint32_t rounds, const RoundsDone& roundsDone) {
    constexpr std::size_t keyLength = 32;
    PreparedHMAC hmac(digest == Digest::sha1 ? EVP_sha1() : EVP_sha256(), password);
    const auto blockSize = static_cast<std::size_t>(hmac.size());
    std::string key;
    std::uint64_t done = 0;
    // Blocks are numbered from 1. With SHA-1, block 1 gives 20 bytes and block 2 the remaining 12;
    // with SHA-256 a single block fills the key.
    for (std::uint32_t block = 1; key.size() < keyLength; ++block) {
        std::string first(salt);
        // The block number is appended to the salt as four big-endian bytes, so block 2 adds 00 00
        // 00 02.
        for (int shift = 24; shift >= 0; shift -= 8) first += static_cast<char>((block >> shift) & 0xFF);
        unsigned char u[EVP_MAX_MD_SIZE], t[EVP_MAX_MD_SIZE];
        hmac.mac(bytesOf(first), first.size(), u);
        std::copy(u, u + blockSize, t);
        // Each round hashes the previous U and XORs it into T; rounds of 0 or 1 leave T as the
        // first U.
        for (std::uint32_t round = 1; round < rounds; ++round) {
            hmac.mac(u, blockSize, u);
            for (std::size_t i = 0; i < blockSize; ++i) t[i] ^= u[i];
            // done counts HMAC calls across all blocks; the callback is asked at each multiple of
            // roundsPerStep, and a false answer abandons the key.
            if (++done % roundsPerStep == 0 && roundsDone && !roundsDone(done)) return std::nullopt;
        }
        // Counts the block's first HMAC, so for rounds of at least 1 each block adds exactly
        // rounds to done, matching roundsFor.
        ++done;
        key.append(reinterpret_cast<const char*>(t), std::min(blockSize, keyLength - key.size()));
    }
    // A last report with the full count, which the caller may still refuse.
    if (roundsDone && !roundsDone(done)) return std::nullopt;
    return key;
}

std::optional<std::string> iOSBackupCrypto::unwrapKey(std::string_view keyEncryptionKey, std::string_view wrapped) {
    // An RFC 3394 wrapping adds one 8-byte integrity block, so a 32-byte key arrives as 40 bytes;
    // the key-encryption key must be 32 bytes for AES-256.
    if (keyEncryptionKey.size() != 32 || wrapped.size() != 40) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    // OpenSSL's EVP refuses wrap-mode ciphers unless this flag is set on the context.
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    std::string key(wrapped.size(), '\0');
    int length = 0, finalLength = 0;
    auto* out = reinterpret_cast<unsigned char*>(key.data());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_wrap(), nullptr, bytesOf(keyEncryptionKey), nullptr) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &length, bytesOf(wrapped), static_cast<int>(wrapped.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1) {
        // The final step fails when the recovered integrity block does not match, as it will with
        // a wrong key-encryption key.
        return std::nullopt;
    }
    key.resize(static_cast<std::size_t>(length + finalLength));
    if (key.size() != 32) return std::nullopt;
    return key;
}

std::optional<std::size_t> iOSBackupCrypto::decryptInPlace(std::string_view key, unsigned char* data,
                                                           std::size_t size) {
    // CBC works in 16-byte blocks, so only whole blocks are accepted; a size of 0 passes and
    // returns 0 below.
    if (key.size() != 32 || size % 16 != 0) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    const unsigned char zeroIV[16] = {};
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), zeroIV) != 1)
        return std::nullopt;
    // OpenSSL's padding handling is off so that every block is written in place and no block is
    // held back; the padding is judged by hand below.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // In chunks: EVP lengths are ints, and a message store can exceed 2 GB.
    constexpr std::size_t chunk = std::size_t{1} << 30;
    // The chunk is a multiple of 16, so each update gets whole blocks, and the one context carries
    // the CBC chain across chunks; with padding off, written must equal length.
    for (std::size_t at = 0; at < size; at += chunk) {
        const int length = static_cast<int>(std::min(chunk, size - at));
        int written = 0;
        if (EVP_DecryptUpdate(context.get(), data + at, &written, data + at, length) != 1 || written != length)
            return std::nullopt;
    }
    if (size == 0) return 0;
    // PKCS#7: the last byte tells how many bytes of that value end the data.
    const unsigned pad = data[size - 1];
    // A last byte of 0 or above 16 cannot be PKCS#7 padding, so the full length is returned and
    // every byte is kept.
    if (pad == 0 || pad > 16) return size;
    // size is a nonzero multiple of 16 and pad is at most 16, so size - pad cannot wrap. Example:
    // a last byte of 3 with the final three bytes all 3 gives size - 3; any mismatch keeps the
    // whole size.
    for (std::size_t i = size - pad; i < size; ++i)
        if (data[i] != pad) return size;
    return size - pad;
}

}  // namespace corvane
