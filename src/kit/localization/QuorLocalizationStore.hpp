#pragma once

// Translations for the languages beyond English and Turkish: catalogs loaded
// on demand from JSON files (optionally LZFSE-compressed) in a list of
// directories, and a custom override pack that takes precedence over all.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kit/localization/LoadedLanguageCatalog.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/localization/QuorStringMap.hpp"

namespace corvane {

class QuorLocalizationStore {
public:
    // The process-wide store that quorText uses.
    static QuorLocalizationStore& shared();

    // A store that searches `searchDirectories` (first wins) before the
    // standard directories.
    explicit QuorLocalizationStore(std::vector<std::filesystem::path> searchDirectories = {});

    // The text to show: the custom pack (by key, then by English text);
    // English as given; Turkish unless empty; otherwise the language's
    // catalog, then its fallback parent's, then English. An empty key is no key.
    std::string resolve(std::string_view key, std::string_view en, std::string_view tr, QuorLanguage language);
    std::string string(std::string_view key, std::string_view en, std::string_view tr, QuorLanguage language) {
        return resolve(key, en, tr, language);
    }

    // Loads the catalog of any language but English and Turkish now.
    void preloadIfNeeded(QuorLanguage language);
    // Searches `directory` before all others (an already registered one
    // keeps its place) and drops the cached catalogs.
    void registerSearchDirectory(const std::filesystem::path& directory);
    // Replaces the custom override pack with the file's texts: a flat JSON
    // object of text to text, or a pack whose "strings" are taken.
    // Throws QuorLocalizationPackError; the previous pack stays on failure.
    void loadJSONPack(const std::filesystem::path& file);
    void clearCustomPack();
    // Drops the cached catalogs, so the next lookup reads the files again.
    void reloadCatalogs();

    // The language's catalog, loaded and cached on first use.
    std::shared_ptr<const LoadedLanguageCatalog> catalog(QuorLanguage language);
    // Where catalogs are looked for, the first overriding the later ones:
    // the registered directories (newest first), the custom packs folder,
    // the resources' "Localizations" folder, the suite's shared folder.
    std::vector<std::filesystem::path> candidateDirectories() const;

    // $XDG_DATA_HOME/Halvenor/Localizations, shared by the suite's applications.
    static std::filesystem::path sharedSuiteLocalizationsDirectory();
    // The shared folder's "Custom" subfolder.
    static std::filesystem::path customLanguagePacksDirectory();

private:
    mutable std::mutex lock_;
    QuorStringMap customOverrides_;
    std::atomic<bool> hasCustomOverrides_{false};
    std::array<std::shared_ptr<const LoadedLanguageCatalog>, QuorLanguage::caseCount> loadedCatalogs_;
    // Counts cache drops, so a load that raced with one is not cached.
    std::uint64_t generation_ = 0;
    std::vector<std::filesystem::path> extraSearchDirectories_;
};

}  // namespace corvane
