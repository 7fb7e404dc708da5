#pragma once

// One language's merged catalog: exact translations and indexed templates.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/localization/CompiledTemplate.hpp"
#include "kit/localization/QuorStringMap.hpp"

namespace corvane {

class LoadedLanguageCatalog {
public:
    using TemplateIndex = std::unordered_map<std::string, std::vector<CompiledTemplate>, QuorStringHash, std::equal_to<>>;

    // The catalog of a language without files (shared, never changes).
    static std::shared_ptr<const LoadedLanguageCatalog> empty();

    // Keeps `strings` as they are; compiles the templates with a non-empty
    // translation and indexes each by the first two or three scalars of its
    // leading literal, or else by the last two or three of its trailing
    // literal. Templates with neither are dropped: no text could find them.
    // Each index list runs from the heaviest template to the lightest; equal
    // weights keep the order of their English patterns.
    static LoadedLanguageCatalog build(QuorStringMap strings, const std::map<std::string, std::string>& templates);

    // The translation by key, then by English text, then by the first
    // template that fits the English text.
    std::optional<std::string> lookup(std::string_view key, std::string_view en) const;

    bool isEmpty() const { return strings_.empty() && byPrefix_.empty() && bySuffix_.empty(); }
    const QuorStringMap& strings() const { return strings_; }
    const TemplateIndex& byPrefix() const { return byPrefix_; }
    const TemplateIndex& bySuffix() const { return bySuffix_; }

private:
    QuorStringMap strings_;
    TemplateIndex byPrefix_;
    TemplateIndex bySuffix_;
};

}  // namespace corvane
