/*
 * Builds a readable name for a device and converts the device record to and from JSON, with a
 * std::hash over the same fields. displayName tries a combined manufacturer-and-model name first,
 * then the model name, then the adb model token, and finally the serial. Optional fields are
 * written only when present. Decoding fills a local record and assigns it only at the end, so a
 * missing key or a bad date throws before the caller's record is touched.
 */
#include "core/android/AndroidDevice.hpp"

#include "core/models/HashCombine.hpp"
#include "kit/foundation/JSONText.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane {
namespace {

// utf8::next moves `end` past exactly one whole code point, so a multi-byte first letter is
// upper-cased as a unit and never split. An empty string stays empty.
std::string upperFirstCharacter(std::string_view s) {
    std::size_t end = 0;
    if (!s.empty()) utf8::next(s, end);
    return text::upper(s.substr(0, end)) + std::string(s.substr(end));
}

}  // namespace

std::string AndroidDevice::displayName() const {
    if (manufacturer && modelName) {
        const std::string maker = text::trim(*manufacturer);
        const std::string model = text::trim(*modelName);
        if (!maker.empty() && !model.empty()) {
            // The comparison ignores letter case so the maker is not repeated. For example,
            // "samsung" with "Samsung Galaxy S21" gives just "Samsung Galaxy S21", while "google"
            // with "Pixel 7" gives "Google Pixel 7".
            if (text::lower(model).starts_with(text::lower(maker))) return model;
            return upperFirstCharacter(maker) + " " + model;
        }
    }
    // Reached when either half is absent or blank after trimming. The model name is returned here
    // as stored, untrimmed.
    if (modelName && !modelName->empty()) return *modelName;
    // The adb token uses underscores for blanks, so "Pixel_7" is shown as "Pixel 7".
    if (modelToken && !modelToken->empty()) return text::replaceAll(*modelToken, "_", " ");
    return serial;
}

void to_json(nlohmann::json& json, const AndroidDevice& device) {
    using jsontext::putOptional;
    json = nlohmann::json::object();
    json["serial"] = device.serial;
    json["state"] = device.state;
    json["transport"] = device.transport;
    putOptional(json, "modelToken", device.modelToken);
    putOptional(json, "product", device.product);
    putOptional(json, "deviceCodeName", device.deviceCodeName);
    putOptional(json, "transportID", device.transportID);
    putOptional(json, "manufacturer", device.manufacturer);
    putOptional(json, "modelName", device.modelName);
    putOptional(json, "androidVersion", device.androidVersion);
    putOptional(json, "battery", device.battery);
    putOptional(json, "resolution", device.resolution);
    putOptional(json, "wifiIP", device.wifiIP);
    json["lastSeen"] = isodate::format(device.lastSeen);
}

void from_json(const nlohmann::json& json, AndroidDevice& device) {
    using jsontext::getOptional;
    // Decoding into a local copy means any throw from at(), get() or the date check leaves
    // `device` unchanged.
    AndroidDevice decoded;
    decoded.serial = json.at("serial").get<std::string>();
    decoded.state = json.at("state").get<AndroidDeviceState>();
    decoded.transport = json.at("transport").get<AndroidTransport>();
    getOptional(json, "modelToken", decoded.modelToken);
    getOptional(json, "product", decoded.product);
    getOptional(json, "deviceCodeName", decoded.deviceCodeName);
    getOptional(json, "transportID", decoded.transportID);
    getOptional(json, "manufacturer", decoded.manufacturer);
    getOptional(json, "modelName", decoded.modelName);
    getOptional(json, "androidVersion", decoded.androidVersion);
    getOptional(json, "battery", decoded.battery);
    getOptional(json, "resolution", decoded.resolution);
    getOptional(json, "wifiIP", decoded.wifiIP);
    const auto& lastSeen = json.at("lastSeen");
    const auto date = isodate::parse(lastSeen.get<std::string>());
    // Reports an unparsable date with the same json type_error 302 that the library uses for other
    // bad fields, so callers handle one error kind.
    if (!date)
        throw nlohmann::json::type_error::create(302, "Expected date string to be ISO8601-formatted.", &lastSeen);
    decoded.lastSeen = *date;
    device = std::move(decoded);
}

}  // namespace corvane

// Folds in all fourteen members that the defaulted operator== compares, so equal records always
// hash alike.
std::size_t std::hash<corvane::AndroidDevice>::operator()(const corvane::AndroidDevice& device) const noexcept {
    return corvane::hashValues(device.serial, device.state, device.transport, device.modelToken, device.product,
                               device.deviceCodeName, device.transportID, device.manufacturer, device.modelName,
                               device.androidVersion, device.battery, device.resolution, device.wifiIP, device.lastSeen);
}
