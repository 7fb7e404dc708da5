/*
 * Maps the state words that adb reports to kinds, localized labels and a JSON object whose single
 * key names the case. kKnownStates is indexed by the Kind value, so its rows must follow the order
 * of the first five enumerators. `unknown` has no row and is handled on its own in every function.
 * An unknown state carries adb's raw token into its label, its JSON form and its hash.
 */
#include "core/android/AndroidDeviceState.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "core/models/HashCombine.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

struct StateTexts {
    std::string_view name;
    std::string_view en;
    std::string_view tr;
};

// Row i describes Kind value i. fromRawToken casts the row index to Kind, and caseName and
// localizedLabel index rows by Kind, so reordering either the table or the enum mislabels states.
constexpr std::array<StateTexts, 5> kKnownStates{{
    {"device", "Connected", "Bağlı"},
    {"offline", "Offline", "Çevrimdışı"},
    {"unauthorized", "Unauthorized (Allow USB Debugging)", "Yetkisiz (USB Hata Ayıklamayı Onayla)"},
    {"recovery", "Recovery", "Kurtarma Modu"},
    {"bootloader", "Bootloader", "Bootloader"},
}};

constexpr std::string_view kUnknownName = "unknown";

}  // namespace

AndroidDeviceState AndroidDeviceState::unknown(std::string token) {
    AndroidDeviceState state(Kind::unknown);
    state.token_ = std::move(token);
    return state;
}

// Only the compared copy is lowercased. "DEVICE" becomes the device kind, while "Sideload" becomes
// unknown carrying "Sideload" exactly as given.
AndroidDeviceState AndroidDeviceState::fromRawToken(std::string_view token) {
    const std::string lowered = text::lower(token);
    for (std::size_t i = 0; i < kKnownStates.size(); ++i)
        if (lowered == kKnownStates[i].name) return AndroidDeviceState(static_cast<Kind>(i));
    return unknown(std::string(token));
}

std::string_view AndroidDeviceState::caseName() const {
    return kind_ == Kind::unknown ? kUnknownName : kKnownStates[static_cast<std::size_t>(kind_)].name;
}

std::string AndroidDeviceState::localizedLabel(QuorLanguage language) const {
    // An unknown state shows adb's own word whatever the language.
    if (kind_ == Kind::unknown) return token_;
    const auto& texts = kKnownStates[static_cast<std::size_t>(kind_)];
    return quorText(texts.en, texts.tr, language);
}

void to_json(nlohmann::json& json, const AndroidDeviceState& state) {
    nlohmann::json inner = nlohmann::json::object();
    if (state.kind() == AndroidDeviceState::Kind::unknown) inner["_0"] = state.unknownToken();
    json = nlohmann::json::object();
    json[std::string(state.caseName())] = std::move(inner);
}

void from_json(const nlohmann::json& json, AndroidDeviceState& state) {
    // Keys that name no case do not count, so {"sideload": {}} has no recognised key.
    std::optional<AndroidDeviceState::Kind> found;
    // Counts the keys that name a case. {"device":{},"offline":{}} counts two and throws, and a
    // non-object counts zero and throws. A single known key next to unrecognised keys is accepted.
    int recognised = 0;
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            for (std::size_t i = 0; i < kKnownStates.size(); ++i)
                if (it.key() == kKnownStates[i].name) {
                    found = static_cast<AndroidDeviceState::Kind>(i);
                    ++recognised;
                }
            if (it.key() == kUnknownName) {
                found = AndroidDeviceState::Kind::unknown;
                ++recognised;
            }
        }
    }
    if (recognised != 1)
        throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", &json);
    // `found` is set here because exactly one recognised key was seen, so at() finds that same
    // key.
    const nlohmann::json& inner = json.at(std::string(found == AndroidDeviceState::Kind::unknown
                                                          ? kUnknownName
                                                          : kKnownStates[static_cast<std::size_t>(*found)].name));
    if (!inner.is_object())
        throw nlohmann::json::type_error::create(302, "type must be object, but is " + std::string(inner.type_name()),
                                                 &inner);
    // For unknown, "_0" must exist and hold a string, or at()/get throws. For example,
    // {"unknown":{"_0":"sideload"}} decodes to unknown carrying "sideload".
    state = *found == AndroidDeviceState::Kind::unknown ? AndroidDeviceState::unknown(inner.at("_0").get<std::string>())
                                                       : AndroidDeviceState(*found);
}

}  // namespace corvane

// The token is hashed too, so unknown states with different tokens, which the defaulted == tells
// apart, usually hash apart.
std::size_t std::hash<corvane::AndroidDeviceState>::operator()(const corvane::AndroidDeviceState& state) const noexcept {
    return corvane::hashValues(static_cast<int>(state.kind()), state.unknownToken());
}
