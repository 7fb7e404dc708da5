/*
 * Implements the record reader's getters. On failure each one returns a default value (empty text,
 * false, 0, a default Uuid or TimePoint, or an empty object) and records the failure in ok_ rather
 * than throwing. A caller can therefore read every field in turn and check ok() once at the end.
 * Required getters go through required(), which marks a missing or null member as a failure.
 * Optional getters use optional() and fail only on a present value of the wrong type.
 */
#include "kit/foundation/JSONObjectReader.hpp"

#include "kit/foundation/Text.hpp"

namespace corvane {

namespace {

const nlohmann::json& emptyObject() {
    // A function-local static, so object() can return a reference that outlives the call.
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

}  // namespace

const nlohmann::json* JSONObjectReader::optional(std::string_view key) const {
    // A non-object value has no members; the constructor has already set ok_ to false for it.
    if (!value_.is_object()) return nullptr;
    const auto it = value_.find(key);
    if (it == value_.end() || it->is_null()) return nullptr;
    return &*it;
}

const nlohmann::json* JSONObjectReader::required(std::string_view key) {
    const auto* member = optional(key);
    if (!member) ok_ = false;
    return member;
}

std::string JSONObjectReader::text(std::string_view key) {
    const auto* member = required(key);
    if (!member) return {};
    if (!member->is_string()) {
        ok_ = false;
        return std::string();
    }
    return member->get<std::string>();
}

std::optional<std::string> JSONObjectReader::optionalText(std::string_view key) {
    const auto* member = optional(key);
    if (!member) return std::nullopt;
    if (!member->is_string()) return fail<std::string>();
    return member->get<std::string>();
}

bool JSONObjectReader::flag(std::string_view key) {
    const auto* member = required(key);
    if (!member) return false;
    if (!member->is_boolean()) {
        ok_ = false;
        return false;
    }
    return member->get<bool>();
}

double JSONObjectReader::number(std::string_view key) {
    const auto* member = required(key);
    if (!member) return 0;
    if (!member->is_number()) {
        ok_ = false;
        return 0.0;
    }
    // Integer JSON numbers pass is_number too and are read as double.
    return member->get<double>();
}

std::optional<double> JSONObjectReader::optionalNumber(std::string_view key) {
    const auto* member = optional(key);
    if (!member) return std::nullopt;
    if (!member->is_number()) return fail<double>();
    return member->get<double>();
}

Uuid JSONObjectReader::uuid(std::string_view key) {
    const auto* member = required(key);
    if (!member) return {};
    if (!member->is_string()) {
        ok_ = false;
        return Uuid();
    }
    return check(Uuid::parse(member->get_ref<const std::string&>())).value_or(Uuid());
}

TimePoint JSONObjectReader::date(std::string_view key) {
    const auto* member = required(key);
    if (!member) return {};
    if (!member->is_string()) {
        ok_ = false;
        return TimePoint();
    }
    // Only the exact form isodate::format writes is accepted, so a date with milliseconds fails
    // the record.
    return check(isodate::parse(member->get_ref<const std::string&>())).value_or(TimePoint());
}

const nlohmann::json& JSONObjectReader::object(std::string_view key) {
    const auto* member = required(key);
    if (!member) return emptyObject();
    if (!member->is_object()) {
        ok_ = false;
        return emptyObject();
    }
    return *member;
}

}  // namespace corvane
