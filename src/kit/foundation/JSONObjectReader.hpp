#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/foundation/IsoDate.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {

// Reads the members of one record's JSON object. Every read of a required member that is
// missing, null or of the wrong type marks the whole record as failed; optional members may be
// missing or null, but a present value of the wrong type fails the record too. No ranges are
// checked beyond what the field's type can hold. Never throws.
class JSONObjectReader {
public:
    explicit JSONObjectReader(const nlohmann::json& value) : value_(value), ok_(value.is_object()) {}

    bool ok() const { return ok_; }

    std::string text(std::string_view key);
    std::optional<std::string> optionalText(std::string_view key);
    bool flag(std::string_view key);
    double number(std::string_view key);
    std::optional<double> optionalNumber(std::string_view key);
    Uuid uuid(std::string_view key);
    TimePoint date(std::string_view key);
    // The nested object, or an empty object (and failure) when it is missing or not an object.
    const nlohmann::json& object(std::string_view key);

    template <class Int>
    Int integer(std::string_view key) {
        const auto* member = required(key);
        return member ? check(integerValue<Int>(*member)).value_or(Int{}) : Int{};
    }

    template <class Int>
    std::optional<Int> optionalInteger(std::string_view key) {
        const auto* member = optional(key);
        return member ? check(integerValue<Int>(*member)) : std::nullopt;
    }

    // A text-valued enumeration read through its raw-value parser.
    template <class Enum, class Parser>
    std::optional<Enum> enumeration(std::string_view key, Parser parse) {
        const auto* member = required(key);
        if (!member) return std::nullopt;
        if (!member->is_string()) return fail<Enum>();
        return check(parse(member->get_ref<const std::string&>()));
    }

private:
    // The member, or nullptr (and failure) when it is missing or null.
    const nlohmann::json* required(std::string_view key);
    // The member, or nullptr when it is missing or null.
    const nlohmann::json* optional(std::string_view key) const;

    template <class T>
    std::optional<T> check(std::optional<T> value) {
        if (!value) ok_ = false;
        return value;
    }

    template <class T>
    std::optional<T> fail() {
        ok_ = false;
        return std::nullopt;
    }

    // A JSON number that is a whole value the type can hold ("54420" and "54420.0" both read).
    template <class Int>
    static std::optional<Int> integerValue(const nlohmann::json& v) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            return std::in_range<Int>(u) ? std::optional<Int>(static_cast<Int>(u)) : std::nullopt;
        }
        if (v.is_number_integer()) {
            const auto i = v.get<std::int64_t>();
            return std::in_range<Int>(i) ? std::optional<Int>(static_cast<Int>(i)) : std::nullopt;
        }
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (!(d >= -0x1p63 && d < 0x1p63) || std::trunc(d) != d) return std::nullopt;
            const auto i = static_cast<std::int64_t>(d);
            return std::in_range<Int>(i) ? std::optional<Int>(static_cast<Int>(i)) : std::nullopt;
        }
        return std::nullopt;
    }

    const nlohmann::json& value_;
    bool ok_;
};

}  // namespace corvane
