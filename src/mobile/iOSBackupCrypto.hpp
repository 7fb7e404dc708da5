#pragma once

// The ciphers of an encrypted iPhone backup, all through OpenSSL: PBKDF2 in
// steps (so a long derivation can report progress and stop), AES key unwrap
// (RFC 3394) and AES-256-CBC with a zero IV.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class iOSBackupCrypto {
public:
    enum class Digest { sha1, sha256 };

    // Called after every step of rounds and at the end with the HMAC rounds done so far
    // (of `roundsFor`); false stops the derivation.
    using RoundsDone = std::function<bool(std::uint64_t rounds)>;
    static constexpr std::uint32_t roundsPerStep = 100'000;

    // The HMAC rounds a 32-byte key takes: `rounds` per block of the digest's size.
    static std::uint64_t roundsFor(Digest digest, std::uint32_t rounds);

    // A 32-byte PBKDF2 key; nothing when `roundsDone` stopped it.
    static std::optional<std::string> pbkdf2(Digest digest, std::string_view password, std::string_view salt,
                                             std::uint32_t rounds, const RoundsDone& roundsDone = {});

    // The key inside an RFC 3394 wrapping (40 bytes → 32); nothing when the
    // integrity check fails (a wrong key-encryption key) or the sizes are wrong.
    static std::optional<std::string> unwrapKey(std::string_view keyEncryptionKey, std::string_view wrapped);

    // Decrypts `data` in place with AES-256-CBC and a zero IV, then drops a
    // valid PKCS#7 padding; returns the plain length, nothing when the key is
    // not 32 bytes or the length is not whole blocks.
    static std::optional<std::size_t> decryptInPlace(std::string_view key, unsigned char* data, std::size_t size);
};

}  // namespace corvane
