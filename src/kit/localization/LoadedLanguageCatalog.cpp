/*
 * Builds one language's lookup structure from exact strings and from English-to-translation
 * templates. Lookups try the exact key, then the exact English text, then templates. Templates are
 * found through a prefix or suffix index keyed on a few scalars of their outer literals.
 */
#include "kit/localization/LoadedLanguageCatalog.hpp"

#include <algorithm>

#include "kit/localization/ScalarSlices.hpp"

namespace corvane {
namespace {

// Index keys are the first (or last) three scalars, or two when that is all.
constexpr std::size_t kLongKey = 3;
constexpr std::size_t kShortKey = 2;

std::optional<std::string> findTemplate(const LoadedLanguageCatalog::TemplateIndex& index, std::string_view en,
                                        std::string_view (*slice)(std::string_view, std::size_t)) {
    // Tries the three-scalar slice first, then two. A template whose leading literal is "Fi" was
    // filed under "Fi", so the text "Fix 12" misses on "Fix" and finds it on "Fi".
    for (const std::size_t length : {kLongKey, kShortKey}) {
        const auto it = index.find(slice(en, length));
        if (it == index.end()) continue;
        for (const auto& compiled : it->second) {
            // Lists run heaviest first, so the most specific fitting template wins.
            if (auto result = compiled.apply(en)) return result;
        }
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const LoadedLanguageCatalog> LoadedLanguageCatalog::empty() {
    // Built once on the first call and shared by every caller afterwards.
    static const auto catalog = std::make_shared<const LoadedLanguageCatalog>();
    return catalog;
}

LoadedLanguageCatalog LoadedLanguageCatalog::build(QuorStringMap strings, const std::map<std::string, std::string>& templates) {
    LoadedLanguageCatalog catalog;
    catalog.strings_ = std::move(strings);
    for (const auto& [source, target] : templates) {
        if (target.empty()) continue;
        auto compiled = CompiledTemplate::compile(source, target);
        if (!compiled) continue;
        const std::string& first = compiled->sourceLiterals.front();
        const std::string& last = compiled->sourceLiterals.back();
        if (scalars::count(first) >= kShortKey) {
            // The key is up to three scalars of the literal, the same slice findTemplate takes
            // from the text.
            catalog.byPrefix_[std::string(scalars::prefix(first, kLongKey))].push_back(std::move(*compiled));
        } else if (scalars::count(last) >= kShortKey) {
            catalog.bySuffix_[std::string(scalars::suffix(last, kLongKey))].push_back(std::move(*compiled));
        }
    }
    for (auto* index : {&catalog.byPrefix_, &catalog.bySuffix_}) {
        for (auto& [key, list] : *index) {
            std::stable_sort(list.begin(), list.end(), [](const CompiledTemplate& a, const CompiledTemplate& b) {
                return a.literalWeight > b.literalWeight;
            });
        }
    }
    return catalog;
}

std::optional<std::string> LoadedLanguageCatalog::lookup(std::string_view key, std::string_view en) const {
    if (!key.empty()) {
        if (const auto* found = findNonEmpty(strings_, key)) return *found;
    }
    if (const auto* found = findNonEmpty(strings_, en)) return *found;
    // Texts of two scalars or fewer are never looked up by template.
    if (scalars::count(scalars::prefix(en, kLongKey)) <= kShortKey) return std::nullopt;
    if (!byPrefix_.empty()) {
        // The prefix index is tried before the suffix index, so a fitting prefix-filed template
        // wins even over a heavier suffix-filed one.
        if (auto result = findTemplate(byPrefix_, en, &scalars::prefix)) return result;
    }
    if (!bySuffix_.empty()) {
        if (auto result = findTemplate(bySuffix_, en, &scalars::suffix)) return result;
    }
    return std::nullopt;
}

}  // namespace corvane
