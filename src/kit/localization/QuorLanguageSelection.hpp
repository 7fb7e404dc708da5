#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// The user's choice of UI language: one language, or following the system.
class QuorLanguageSelection {
public:
    static QuorLanguageSelection system() { return QuorLanguageSelection(std::nullopt); }
    static QuorLanguageSelection explicitly(QuorLanguage language) { return QuorLanguageSelection(language); }
    // `system` while the stored preference is "system", else the current language.
    static QuorLanguageSelection current();

    bool isSystem() const { return !language_; }
    // The chosen language; nothing for `system`.
    std::optional<QuorLanguage> language() const { return language_; }
    // The chosen language, or the system-resolved one.
    QuorLanguage resolvedLanguage() const;

    friend bool operator==(const QuorLanguageSelection&, const QuorLanguageSelection&) = default;

private:
    explicit QuorLanguageSelection(std::optional<QuorLanguage> language) : language_(language) {}
    std::optional<QuorLanguage> language_;
};

}  // namespace corvane

template <>
struct std::hash<corvane::QuorLanguageSelection> {
    std::size_t operator()(const corvane::QuorLanguageSelection& s) const noexcept {
        // System hashes apart from every language (0 ... 36).
        return s.language() ? static_cast<std::size_t>(s.language()->value()) : corvane::QuorLanguage::caseCount;
    }
};
