#pragma once

#include <unicode/locid.h>

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class QuorLayoutDirection { leftToRight, rightToLeft };

// The interface languages. Use as `QuorLanguage::tr`, compare with ==.
class QuorLanguage {
public:
    // Declaration order is `allCases`: the order of exact tag matching and of
    // the fallback scan in `match`.
    enum Value : std::uint8_t {
        ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu, id, it, ja,
        ko, ms, nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant
    };
    static constexpr std::size_t caseCount = 37;

    // The preference entry that holds the user's choice: a raw value or "system".
    static constexpr std::string_view defaultsKey = "com.halvenor.preferredLanguage";
    static constexpr std::string_view systemPreferenceCode = "system";

    constexpr QuorLanguage(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    // The language tag, e.g. "de", "pt-BR", "zh-Hant"; also its identity (a
    // member named `id` would clash with the case for Indonesian).
    std::string_view rawValue() const;
    std::string_view nativeName() const;
    std::string_view englishName() const;
    // Upper-case tag, except "PT" (pt-BR), "PT-PT", "ZH" (zh-Hans) and "ZH-TW".
    std::string_view shortCode() const;
    bool isRTL() const;
    QuorLayoutDirection layoutDirection() const;
    icu::Locale locale() const;
    // "English", otherwise the native name followed by the English one: "Türkçe (Turkish)".
    std::string displayName() const;
    // Where a catalog lookup goes next: pt-PT → pt-BR, zh-Hant → zh-Hans.
    std::optional<QuorLanguage> fallbackParent() const;

    static const std::array<QuorLanguage, caseCount>& allCases();
    // All cases by English name, case-insensitively in ICU's root collation.
    static const std::array<QuorLanguage, caseCount>& sortedCases();

    // The language a BCP 47 or POSIX-style tag names ("en-US", "zh_TW", "iw"), if any.
    static std::optional<QuorLanguage> match(std::string_view tag);
    // The first tag that matches; English when none does.
    static QuorLanguage resolve(const std::vector<std::string>& tags);

    // The effective UI language: the stored choice, else the system's languages, else English.
    static QuorLanguage current();
    // Stores an explicit choice (unless a follow-system action is running),
    // preloads its catalog and announces the change.
    static void setCurrent(QuorLanguage language);
    // Stores "system", preloads the system language and announces it.
    static void setFollowSystem();
    // setFollowSystem(), then runs `body` while choices are not stored, so a
    // host that mirrors the resolved language through setCurrent keeps "system".
    static void applyFollowSystem(const std::function<void()>& body);
    static bool isFollowingSystem();
    // The language resolved from the system's preferred languages.
    static QuorLanguage systemResolved();
    // The stored choice, trimmed; "system" when nothing is stored.
    static std::string storedPreferenceCode();

    // JSON form: the raw value as a string. Reading accepts any tag `match`
    // understands; "system", an empty text or a value that is not a string
    // (or names no language) reads as the system-resolved language.
    static QuorLanguage fromJson(const nlohmann::json& value);

private:
    Value value_;
};

}  // namespace corvane

namespace nlohmann {
template <>
struct adl_serializer<corvane::QuorLanguage> {
    static corvane::QuorLanguage from_json(const json& value);
    static void to_json(json& value, corvane::QuorLanguage language);
};
}  // namespace nlohmann
