/*
 * Builds the mobile core's errors from named factories and turns each into an English or Turkish
 * text; each factory fills the kind, a payload and, for some, a Turkish payload or install hint.
 */
#include "mobile/MobileCoreError.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

MobileCoreError MobileCoreError::toolMissing(std::string tool, std::string hint, std::string turkishHint) {
    // The tool name is the payload and has no Turkish form, so both texts use the same name; the
    // hints are stored separately.
    return {Kind::toolMissing, std::move(tool), {}, std::move(hint), std::move(turkishHint)};
}

MobileCoreError MobileCoreError::commandFailed(std::string message, std::string turkishMessage) {
    return {Kind::commandFailed, std::move(message), std::move(turkishMessage)};
}

MobileCoreError MobileCoreError::databaseMissing(std::string name) { return {Kind::databaseMissing, std::move(name), {}}; }

MobileCoreError MobileCoreError::exportFailed(std::string message, std::string turkishMessage) {
    return {Kind::exportFailed, std::move(message), std::move(turkishMessage)};
}

MobileCoreError MobileCoreError::backupEncrypted() { return {Kind::backupEncrypted, {}, {}}; }

MobileCoreError MobileCoreError::wrongPassword() { return {Kind::wrongPassword, {}, {}}; }

MobileCoreError MobileCoreError::backupDamaged(std::string part) { return {Kind::backupDamaged, std::move(part), {}}; }

std::string MobileCoreError::errorDescription(QuorLanguage language) const {
    // Kinds with a translatable payload fall back to the English one: commandFailed("adb exited")
    // yields "adb exited" in both languages.
    const std::string& turkish = turkishPayload_.empty() ? payload_ : turkishPayload_;
    switch (kind_) {
        case Kind::toolMissing:
            return quorText(payload_ + " not found. " + hint_,
                            payload_ + " bulunamadı. " + (turkishHint_.empty() ? hint_ : turkishHint_), language);
        case Kind::commandFailed:
            return quorText(payload_, turkish, language);
        case Kind::databaseMissing:
            // The database name and the damaged part go unchanged into both texts, as their
            // factories give no Turkish payload.
            return quorText("Database '" + payload_ + "' was not found inside this backup.",
                            "'" + payload_ + "' veritabanı bu yedeğin içinde bulunamadı.", language);
        case Kind::exportFailed:
            return quorText("Export failed: " + payload_, "Dışa aktarma başarısız: " + turkish, language);
        case Kind::backupEncrypted:
            return quorText("This iOS backup is encrypted. Create an unencrypted backup or decrypt it before reading "
                            "SQLite message databases.",
                            "Bu iOS yedeği şifreli. SQLite mesaj veritabanlarını okumadan önce şifresiz bir yedek "
                            "oluşturun veya yedeğin şifresini çözün.",
                            language);
        case Kind::wrongPassword:
            return quorText("The backup password is not correct.", "Yedek parolası doğru değil.", language);
        case Kind::backupDamaged:
            return quorText("'" + payload_ + "' in this backup is damaged.",
                            "Bu yedekteki '" + payload_ + "' bozuk.", language);
    }
    // Reached only when kind_ holds a value outside the enumerators; the bare payload is then
    // returned untranslated.
    return payload_;
}

}  // namespace corvane
