#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// The state token that `adb devices` reports for a device. Unknown tokens are
// kept as received so the user sees what adb said.
class AndroidDeviceState {
public:
    enum class Kind : std::uint8_t { device, offline, unauthorized, recovery, bootloader, unknown };

    AndroidDeviceState() : AndroidDeviceState(Kind::unknown) {}
    // For `unknown` the carried token is empty; use `unknown(token)` to carry one.
    AndroidDeviceState(Kind kind) : kind_(kind) {}
    static AndroidDeviceState unknown(std::string token);
    // Matches the five known words in any letter case; anything else is `unknown` with the token unchanged.
    static AndroidDeviceState fromRawToken(std::string_view token);

    Kind kind() const { return kind_; }
    // The token carried by `unknown`; empty for the other cases.
    const std::string& unknownToken() const { return token_; }
    bool isReady() const { return kind_ == Kind::device; }
    // "device", "offline", ... "unknown": the key of the JSON form.
    std::string_view caseName() const;
    std::string localizedLabel(QuorLanguage language) const;

    friend bool operator==(const AndroidDeviceState&, const AndroidDeviceState&) = default;

private:
    Kind kind_;
    std::string token_;
};

// {"device": {}} ... {"unknown": {"_0": token}}. Decoding anything but exactly
// one known key throws nlohmann::json::type_error 302
// "Invalid number of keys found, expected one.".
void to_json(nlohmann::json& json, const AndroidDeviceState& state);
void from_json(const nlohmann::json& json, AndroidDeviceState& state);

}  // namespace corvane

template <>
struct std::hash<corvane::AndroidDeviceState> {
    std::size_t operator()(const corvane::AndroidDeviceState& state) const noexcept;
};
