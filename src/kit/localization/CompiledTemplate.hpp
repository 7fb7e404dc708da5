#pragma once

// A catalog template: an English pattern with numbered placeholders
// ("{0} of {1} files") and its translation, in which the placeholders may
// appear in any order and any number of times ("{1} Dateien, davon {0}").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct CompiledTemplate {
    // The English pattern's literal pieces around its placeholders:
    // placeholderCount + 1 of them, any of which may be empty.
    std::vector<std::string> sourceLiterals;
    std::size_t placeholderCount = 0;
    std::string targetTemplate;
    // Scalars in all literals together; heavier templates are more specific.
    std::size_t literalWeight = 0;

    // Placeholders must run "{0}", "{1}", ... in order without gaps; one out
    // of order stays part of a literal. Nothing when the pattern has no "{0}"
    // or fewer than two literal scalars.
    static std::optional<CompiledTemplate> compile(std::string_view source, std::string_view target);

    // The translation of `text` when it has this template's shape (every
    // placeholder capturing something), else nothing.
    std::optional<std::string> apply(std::string_view text) const;

    friend bool operator==(const CompiledTemplate&, const CompiledTemplate&) = default;
};

}  // namespace corvane
