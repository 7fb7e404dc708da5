#pragma once

// The unlocked keys of an encrypted iPhone backup: the password's key opens
// the keybag's class keys, and a class key opens each file's own key. Only
// ever held in memory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mobile/iOSBackupKeybag.hpp"

namespace corvane {

class iOSBackupKeys {
public:
    // The share of the derivation done, 0 ... 100; false stops it.
    using Progress = std::function<bool(int percent)>;

    // Reads the keybag and manifest key from the backup's Manifest.plist and
    // derives the password's key. Throws MobileCoreError (backupDamaged for a
    // missing or malformed keybag, wrongPassword) or, when `progress` stopped
    // it, QuorProcessError::cancelled().
    static iOSBackupKeys unlock(const std::filesystem::path& folder, std::string_view password,
                                const Progress& progress = {});
    // The same over the keybag and manifest key themselves.
    static iOSBackupKeys unlock(const iOSBackupKeybag& keybag, std::string_view manifestKey,
                                std::string_view password, const Progress& progress = {});

    // The key that opens Manifest.db.
    const std::string& manifestKey() const { return manifestKey_; }
    // A file's key from its record's "EncryptionKey" (protection class, little-endian,
    // then the wrapped key); nothing when that class has no key or the wrapping does not open.
    std::optional<std::string> fileKey(std::string_view encryptionKey) const;

private:
    std::map<std::uint32_t, std::string> classKeys_;
    std::string manifestKey_;
};

}  // namespace corvane
