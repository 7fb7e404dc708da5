/*
 * Splits an English pattern into the literal pieces around its numbered placeholders. It later
 * matches concrete English text against those pieces, taking out what each placeholder covers and
 * substituting it into the translation.
 */
#include "kit/localization/CompiledTemplate.hpp"

#include "kit/foundation/Text.hpp"
#include "kit/localization/ScalarSlices.hpp"

namespace corvane {
namespace {

std::string placeholder(std::size_t n) { return "{" + std::to_string(n) + "}"; }

}  // namespace

std::optional<CompiledTemplate> CompiledTemplate::compile(std::string_view source, std::string_view target) {
    CompiledTemplate compiled;
    std::size_t pos = 0;
    // Searches for {0}, {1}, ... each after the previous one. "{0} of {1} files" gives the
    // literals "", " of " and " files", with placeholderCount 2.
    for (std::size_t n = 0;; ++n) {
        const std::string token = placeholder(n);
        const std::size_t found = source.find(token, pos);
        if (found == std::string_view::npos) {
            if (n == 0) return std::nullopt;
            compiled.sourceLiterals.emplace_back(source.substr(pos));
            compiled.placeholderCount = n;
            break;
        }
        compiled.sourceLiterals.emplace_back(source.substr(pos, found - pos));
        pos = found + token.size();
    }
    for (const auto& literal : compiled.sourceLiterals) compiled.literalWeight += scalars::count(literal);
    // "{0}: {1}" has weight 2 and passes; "{0}{1}" has weight 0 and does not.
    if (compiled.literalWeight < 2) return std::nullopt;
    compiled.targetTemplate = std::string(target);
    return compiled;
}

std::optional<std::string> CompiledTemplate::apply(std::string_view text) const {
    const std::string& first = sourceLiterals.front();
    const std::string& last = sourceLiterals.back();
    if (!text.starts_with(first) || !text.ends_with(last)) return std::nullopt;
    const std::size_t regionBegin = first.size();
    // Rejects text where the leading and trailing literals would overlap, such as "ab" against
    // first "ab" and last "b".
    if (text.size() - last.size() < regionBegin) return std::nullopt;
    const std::string_view region = text.substr(0, text.size() - last.size());

    std::vector<std::string_view> captures;
    captures.reserve(placeholderCount);
    std::size_t pos = regionBegin;
    for (std::size_t i = 1; i < placeholderCount; ++i) {
        const std::string& middle = sourceLiterals[i];
        // Adjacent placeholders leave no literal to split on, so such templates never match.
        if (middle.empty()) return std::nullopt;
        // The leftmost occurrence decides the split: "{0} of {1}" on "a of b of c" captures "a"
        // and "b of c".
        const std::size_t found = region.find(middle, pos);
        if (found == std::string_view::npos) return std::nullopt;
        captures.push_back(region.substr(pos, found - pos));
        pos = found + middle.size();
    }
    captures.push_back(region.substr(pos));
    for (const auto capture : captures) {
        if (capture.empty()) return std::nullopt;
    }

    std::string result = targetTemplate;
    // With captures "3" and "10", the target "{1} Dateien, davon {0}" becomes "10 Dateien, davon
    // 3".
    for (std::size_t i = 0; i < captures.size(); ++i) result = text::replaceAll(result, placeholder(i), captures[i]);
    return result;
}

}  // namespace corvane
