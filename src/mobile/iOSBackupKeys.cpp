/*
 * Turns a backup password into the keys that open its files. The keybag comes from Manifest.plist,
 * and the password is stretched by one or two PBKDF2 passes. The result unwraps every class key
 * marked as password-wrapped. A class key then unwraps the manifest key and, through fileKey, each
 * file's own key. Failures in unlock are thrown as errors, while fileKey only returns nothing.
 */
#include "mobile/iOSBackupKeys.hpp"

#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/iOSBackupCrypto.hpp"
#include "mobile/iOSBackupPlist.hpp"

namespace corvane {

iOSBackupKeys iOSBackupKeys::unlock(const std::filesystem::path& folder, std::string_view password,
                                    const Progress& progress) {
    const auto bytes = iOSBackupPlist::readFile(folder, "Manifest.plist");
    const auto keys = bytes ? iOSBackupPlist::decodeManifestKeys(*bytes) : std::nullopt;
    if (!keys) throw MobileCoreError::backupDamaged("Manifest.plist");
    const auto keybag = iOSBackupKeybag::parse(keys->keybag);
    if (!keybag) throw MobileCoreError::backupDamaged("BackupKeyBag");
    return unlock(*keybag, keys->manifestKey, password, progress);
}

iOSBackupKeys iOSBackupKeys::unlock(const iOSBackupKeybag& keybag, std::string_view manifestKey,
                                    std::string_view password, const Progress& progress) {
    // Newer backups first stretch the password with SHA-256, then all with SHA-1.
    using Digest = iOSBackupCrypto::Digest;
    const std::uint64_t first = iOSBackupCrypto::roundsFor(Digest::sha256, keybag.passwordIterations);
    const std::uint64_t total = first + iOSBackupCrypto::roundsFor(Digest::sha1, keybag.iterations);
    std::uint64_t before = 0;
    // Maps the rounds done in the current pass to a share of both passes. Example: with first 60
    // and total 100, 20 rounds into the SHA-1 pass after before was set to 60 give (60 + 20) * 100
    // / 100 = 80.
    const auto roundsDone = [&](std::uint64_t rounds) {
        return !progress || progress(static_cast<int>((before + rounds) * 100 / total));
    };
    std::string stretched(password);
    if (keybag.passwordIterations > 0) {
        auto key = iOSBackupCrypto::pbkdf2(Digest::sha256, password, keybag.passwordSalt, keybag.passwordIterations,
                                           roundsDone);
        if (!key) throw QuorProcessError::cancelled();
        stretched = std::move(*key);
        // From here the SHA-1 pass reports on top of the finished SHA-256 share.
        before = first;
    }
    const auto passwordKey =
        iOSBackupCrypto::pbkdf2(Digest::sha1, stretched, keybag.salt, keybag.iterations, roundsDone);
    if (!passwordKey) throw QuorProcessError::cancelled();

    iOSBackupKeys keys;
    for (const auto& classKey : keybag.classKeys) {
        // Class keys wrapped another way are left out, so fileKey finds nothing for their classes.
        if (!(classKey.wrap & iOSBackupKeybag::wrappedByPassword)) continue;
        // The wrapping's integrity check is what tells a wrong password.
        auto key = iOSBackupCrypto::unwrapKey(*passwordKey, classKey.wrappedKey);
        if (!key) throw MobileCoreError::wrongPassword();
        keys.classKeys_[classKey.protectionClass] = std::move(*key);
    }
    // With no password-wrapped class at all, nothing could be opened, so the keybag counts as
    // damaged.
    if (keys.classKeys_.empty()) throw MobileCoreError::backupDamaged("BackupKeyBag");
    auto opened = keys.fileKey(manifestKey);
    if (!opened) throw MobileCoreError::backupDamaged("ManifestKey");
    keys.manifestKey_ = std::move(*opened);
    return keys;
}

std::optional<std::string> iOSBackupKeys::fileKey(std::string_view encryptionKey) const {
    if (encryptionKey.size() < 4) return std::nullopt;
    std::uint32_t protectionClass = 0;
    // The class is the first four bytes read little-endian: 03 00 00 00 gives class 3. The bytes
    // after them are the wrapped key.
    for (int i = 3; i >= 0; --i) protectionClass = (protectionClass << 8) | static_cast<unsigned char>(encryptionKey[i]);
    const auto found = classKeys_.find(protectionClass);
    if (found == classKeys_.end()) return std::nullopt;
    return iOSBackupCrypto::unwrapKey(found->second, encryptionKey.substr(4));
}

}  // namespace corvane
