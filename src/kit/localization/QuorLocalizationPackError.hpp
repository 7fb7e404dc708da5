/*
 * Carries a catalog file error kind and the path of the failing pack, and turns them into a
 * message in a given language through errorDescription; LocalizedError's own errorDescription
 * overloads stay visible beside the override.
 */
#pragma once

#include <filesystem>
#include <string>

#include "kit/localization/LocalizedError.hpp"
#include "kit/localization/QuorLocalizationPack.hpp"

namespace corvane {

// Why a custom language pack could not be loaded.
class QuorLocalizationPackError : public LocalizedError {
public:
    QuorLocalizationPackError(QuorCatalogFileError kind, std::filesystem::path file);

    QuorCatalogFileError kind() const { return kind_; }
    const std::filesystem::path& file() const { return file_; }
    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

private:
    QuorCatalogFileError kind_;
    std::filesystem::path file_;
};

}  // namespace corvane
