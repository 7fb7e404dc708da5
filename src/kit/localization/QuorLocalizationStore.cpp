/*
 * Loads per-language catalogs from a list of directories, caches one per language, and answers
 * text lookups through resolve. resolve checks the custom override pack first, then English or
 * Turkish directly, then the language's catalog and its fallback parent's. Cached catalogs carry a
 * generation, so registering a directory or reloading drops them and a load that raced with the
 * drop is not cached. A single mutex guards the overrides, the cache, the generation and the extra
 * directories.
 */
#include "kit/localization/QuorLocalizationStore.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "kit/foundation/AppPaths.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/localization/QuorLocalizationPack.hpp"
#include "kit/localization/QuorLocalizationPackError.hpp"

namespace corvane {
namespace {

void mergeNonEmpty(const std::map<std::string, std::string>& from, auto& into) {
    for (const auto& [key, value] : from) {
        // Empty values are skipped, so an empty translation never hides one from another
        // directory; a later call replaces the same key.
        if (!value.empty()) into.insert_or_assign(key, value);
    }
}

// Merges the language's files from the last directory to the first, so an
// earlier directory overrides a later one. In each directory the compressed
// file is tried first; the plain one only when that is missing or unusable.
std::shared_ptr<const LoadedLanguageCatalog> loadFromDisk(std::string_view code,
                                                          const std::vector<std::filesystem::path>& directories) {
    QuorStringMap strings;
    std::map<std::string, std::string> templates;
    // Walking from the last directory to the first means the first directory's values are merged
    // last and win.
    for (auto dir = directories.rbegin(); dir != directories.rend(); ++dir) {
        // Once a file in this directory is used, break stops the plain file from being read as
        // well.
        for (const char* extension : {".json.lzfse", ".json"}) {
            const auto file = *dir / (std::string(code) + extension);
            std::error_code ec;
            // The error_code form keeps a permission problem from throwing; such a file is skipped
            // like a missing one.
            if (!std::filesystem::exists(file, ec)) continue;
            const auto content = readCatalogFile(file);
            const auto* json = std::get_if<nlohmann::json>(&content);
            // An unreadable, undecompressible or invalid file falls through to the next extension.
            if (!json) continue;
            // A flat object such as {"Hello": "Bonjour"} also parses as a pack, with every field
            // empty, so it is sent on to the flat check below.
            if (const auto pack = QuorLocalizationPack::fromJson(*json);
                pack && (!pack->strings.empty() || !pack->templates.empty())) {
                mergeNonEmpty(pack->strings, strings);
                mergeNonEmpty(pack->templates, templates);
                break;
            }
            // When neither shape fits, the loop goes on to the plain file of the same directory.
            if (const auto flat = flatStringMapFromJson(*json)) {
                mergeNonEmpty(*flat, strings);
                break;
            }
        }
    }
    // Languages without any text share one empty catalog; it is still cached, so their files are
    // not searched on every lookup.
    if (strings.empty() && templates.empty()) return LoadedLanguageCatalog::empty();
    return std::make_shared<const LoadedLanguageCatalog>(LoadedLanguageCatalog::build(std::move(strings), templates));
}

// English and Turkish come from the texts in code, not from a catalog.
bool hasCatalogOfItsOwn(QuorLanguage language) { return language != QuorLanguage::en && language != QuorLanguage::tr; }

}  // namespace

QuorLocalizationStore& QuorLocalizationStore::shared() {
    // Never destroyed: background threads may still ask for texts while the process exits.
    static auto* const store = new QuorLocalizationStore();
    return *store;
}

QuorLocalizationStore::QuorLocalizationStore(std::vector<std::filesystem::path> searchDirectories)
    : extraSearchDirectories_(std::move(searchDirectories)) {}

std::filesystem::path QuorLocalizationStore::sharedSuiteLocalizationsDirectory() {
    return xdg::dataHome() / "Halvenor" / "Localizations";
}

std::filesystem::path QuorLocalizationStore::customLanguagePacksDirectory() {
    return sharedSuiteLocalizationsDirectory() / "Custom";
}

std::vector<std::filesystem::path> QuorLocalizationStore::candidateDirectories() const {
    std::vector<std::filesystem::path> directories;
    {
        std::lock_guard lock(lock_);
        // Only the copy is made under the lock; the standard directories are appended after it.
        directories = extraSearchDirectories_;
    }
    directories.push_back(customLanguagePacksDirectory());
    if (const auto resources = apppaths::resourcesDirectory()) directories.push_back(*resources / "Localizations");
    directories.push_back(sharedSuiteLocalizationsDirectory());
    return directories;
}

std::shared_ptr<const LoadedLanguageCatalog> QuorLocalizationStore::catalog(QuorLanguage language) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(lock_);
        // A null slot means not loaded yet; an empty catalog is not null, so it counts as loaded.
        if (const auto& cached = loadedCatalogs_[language.value()]) return cached;
        generation = generation_;
    }
    // Files are read without the lock; two threads that miss together both
    // load, and either result is the same.
    auto loaded = loadFromDisk(language.rawValue(), candidateDirectories());
    std::lock_guard lock(lock_);
    // A registration or reload while loading bumps generation_; the result is then returned but
    // not cached.
    if (generation == generation_) loadedCatalogs_[language.value()] = loaded;
    return loaded;
}

std::string QuorLocalizationStore::resolve(std::string_view key, std::string_view en, std::string_view tr,
                                           QuorLanguage language) {
    // The atomic flag spares the lock on every lookup while no custom pack is loaded.
    if (hasCustomOverrides_.load(std::memory_order_acquire)) {
        std::lock_guard lock(lock_);
        if (!key.empty()) {
            // The key is tried before the English text, so a pack can target one use of a text
            // that appears in several places.
            if (const auto* found = findNonEmpty(customOverrides_, key)) return *found;
        }
        if (const auto* found = findNonEmpty(customOverrides_, en)) return *found;
    }
    if (language == QuorLanguage::en) return std::string(en);
    // An empty Turkish text falls back to English.
    if (language == QuorLanguage::tr) return std::string(tr.empty() ? en : tr);
    if (auto found = catalog(language)->lookup(key, en)) return std::move(*found);
    // A text missing from the language and from its fallback parent ends as English.
    if (const auto parent = language.fallbackParent()) {
        if (auto found = catalog(*parent)->lookup(key, en)) return std::move(*found);
    }
    return std::string(en);
}

void QuorLocalizationStore::preloadIfNeeded(QuorLanguage language) {
    if (hasCatalogOfItsOwn(language)) catalog(language);
}

void QuorLocalizationStore::registerSearchDirectory(const std::filesystem::path& directory) {
    std::lock_guard lock(lock_);
    // An already registered directory keeps its place, but the cache is still dropped below.
    if (std::find(extraSearchDirectories_.begin(), extraSearchDirectories_.end(), directory) == extraSearchDirectories_.end()) {
        extraSearchDirectories_.insert(extraSearchDirectories_.begin(), directory);
    }
    loadedCatalogs_ = {};
    // Makes any catalog load already running discard its result instead of caching it.
    ++generation_;
}

void QuorLocalizationStore::reloadCatalogs() {
    std::lock_guard lock(lock_);
    loadedCatalogs_ = {};
    ++generation_;
}

void QuorLocalizationStore::loadJSONPack(const std::filesystem::path& file) {
    const auto content = readCatalogFile(file);
    // Read errors are thrown before anything changes, so the previous pack stays.
    if (const auto* error = std::get_if<QuorCatalogFileError>(&content)) throw QuorLocalizationPackError(*error, file);
    const auto& json = std::get<nlohmann::json>(content);
    std::map<std::string, std::string> texts;
    // The flat shape is tried first, so a pack whose members are all text is taken as overrides
    // verbatim; a pack's "templates" are never used here.
    if (auto flat = flatStringMapFromJson(json)) {
        texts = std::move(*flat);
    } else if (auto pack = QuorLocalizationPack::fromJson(json)) {
        texts = std::move(pack->strings);
    } else {
        throw QuorLocalizationPackError(QuorCatalogFileError::invalidContent, file);
    }
    QuorStringMap overrides(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    std::lock_guard lock(lock_);
    customOverrides_ = std::move(overrides);
    // A file with no texts clears the flag, so resolve skips the overrides again.
    hasCustomOverrides_.store(!customOverrides_.empty(), std::memory_order_release);
}

void QuorLocalizationStore::clearCustomPack() {
    std::lock_guard lock(lock_);
    customOverrides_.clear();
    hasCustomOverrides_.store(false, std::memory_order_release);
}

}  // namespace corvane
