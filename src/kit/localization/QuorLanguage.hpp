#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

// The interface languages. Use as `QuorLanguage::tr`, compare with ==.
class QuorLanguage {
public:
    enum Value : std::uint8_t {
        ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu, id, it, ja,
        ko, ms, nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant
    };
    static constexpr std::size_t caseCount = 37;

    constexpr QuorLanguage(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    std::string_view rawValue() const;

    // The effective UI language (stored preference, else the system's languages, else English).
    static QuorLanguage current();

private:
    Value value_;
};

}  // namespace corvane
