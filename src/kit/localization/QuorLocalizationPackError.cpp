/*
 * Builds the message shown when a custom pack fails to load, in English or Turkish through
 * quorText, naming only the file's final name component.
 */
#include "kit/localization/QuorLocalizationPackError.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

QuorLocalizationPackError::QuorLocalizationPackError(QuorCatalogFileError kind, std::filesystem::path file)
    : kind_(kind), file_(std::move(file)) {}

std::string QuorLocalizationPackError::errorDescription(QuorLanguage language) const {
    // Only the file name appears in the message, not its directory.
    const std::string name = file_.filename().string();
    switch (kind_) {
        case QuorCatalogFileError::unreadable:
            return quorText("The language pack could not be read: " + name, "Dil paketi okunamadı: " + name, language);
        case QuorCatalogFileError::undecompressible:
            return quorText("The language pack could not be decompressed: " + name, "Dil paketi açılamadı: " + name,
                            language);
        case QuorCatalogFileError::invalidContent:
            // invalidContent leaves the switch and takes the message after it.
            break;
    }
    return quorText("The language pack is not a table of texts: " + name, "Dil paketi bir metin tablosu değil: " + name,
                    language);
}

}  // namespace corvane
