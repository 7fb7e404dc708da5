/*
 * Converts the two transports to the raw strings "usb" and "wifi", to display labels and to JSON
 * strings. Decoding accepts only those exact lowercase words.
 */
#include "core/android/AndroidTransport.hpp"

#include <nlohmann/json.hpp>

#include "kit/localization/QuorText.hpp"

namespace corvane {

std::string_view rawValue(AndroidTransport transport) {
    // Every value other than usb is written as "wifi".
    return transport == AndroidTransport::usb ? "usb" : "wifi";
}

std::optional<AndroidTransport> androidTransportFromRawValue(std::string_view raw) {
    if (raw == "usb") return AndroidTransport::usb;
    if (raw == "wifi") return AndroidTransport::wifi;
    return std::nullopt;
}

std::string localizedLabel(AndroidTransport transport, QuorLanguage language) {
    // Both languages get the same text for each transport.
    return transport == AndroidTransport::usb ? quorText("USB", "USB", language) : quorText("Wi-Fi", "Wi-Fi", language);
}

void to_json(nlohmann::json& json, AndroidTransport transport) { json = std::string(rawValue(transport)); }

void from_json(const nlohmann::json& json, AndroidTransport& transport) {
    // get<std::string> throws the library's type_error when the value is not a string. A string
    // such as "USB" passes that check but is rejected below with 302.
    const auto parsed = androidTransportFromRawValue(json.get<std::string>());
    if (!parsed)
        throw nlohmann::json::type_error::create(
            302, "Cannot initialize AndroidTransport from invalid String value " + json.get<std::string>(), &json);
    transport = *parsed;
}

}  // namespace corvane
