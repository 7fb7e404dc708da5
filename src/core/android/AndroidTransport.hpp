#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// How a device is attached. The raw values "usb" and "wifi" are its JSON form.
enum class AndroidTransport { usb, wifi };

std::string_view rawValue(AndroidTransport transport);
std::optional<AndroidTransport> androidTransportFromRawValue(std::string_view raw);
// "USB" and "Wi-Fi" in every language.
std::string localizedLabel(AndroidTransport transport, QuorLanguage language);

void to_json(nlohmann::json& json, AndroidTransport transport);
void from_json(const nlohmann::json& json, AndroidTransport& transport);

}  // namespace corvane
