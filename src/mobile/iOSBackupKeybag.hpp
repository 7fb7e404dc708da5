#pragma once

// The keybag of an encrypted iPhone backup ("BackupKeyBag" in Manifest.plist):
// tag-length-value records (four-letter tag, 32-bit big-endian length) with
// the password's salts and round counts, then one record group per
// protection class holding that class's wrapped key. A pure reader of
// outside bytes: it never throws and refuses anything malformed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class iOSBackupKeybag {
public:
    struct ClassKey {
        std::uint32_t protectionClass = 0;  // "CLAS"
        std::uint32_t wrap = 0;             // "WRAP": bit 2 means wrapped with the password's key
        std::string wrappedKey;             // "WPKY": 40 bytes, AES key wrap of a 32-byte key
        friend bool operator==(const ClassKey&, const ClassKey&) = default;
    };

    std::string salt;                      // "SALT"
    std::uint32_t iterations = 0;          // "ITER": PBKDF2-HMAC-SHA1 rounds
    std::string passwordSalt;              // "DPSL": empty on old backups
    std::uint32_t passwordIterations = 0;  // "DPIC": PBKDF2-HMAC-SHA256 rounds, 0 on old backups
    std::vector<ClassKey> classKeys;

    static constexpr std::uint32_t wrappedByPassword = 2;

    // Nothing when the records are cut short, a salt or round count is
    // missing, or a class's key is not 40 bytes long.
    static std::optional<iOSBackupKeybag> parse(std::string_view bytes);

    friend bool operator==(const iOSBackupKeybag&, const iOSBackupKeybag&) = default;
};

}  // namespace corvane
