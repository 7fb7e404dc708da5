/*
 * Looks up each hardware key's raw name, Android key event code, icon name and English/Turkish
 * title in one table indexed by the enum value. fromRawValue is the only lookup by text. Every
 * other accessor indexes the table with value_ directly, so the table order must follow the Value
 * enumerators and allCases.
 */
#include "core/android/AndroidHardwareKey.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

struct KeyFacts {
    std::string_view raw;
    int code;
    std::string_view symbol;
    std::string_view en;
    std::string_view tr;
};

// Row i belongs to Value i. Adding or reordering keys without matching the enum gives every
// accessor the wrong key's facts.
constexpr KeyFacts kKeys[] = {
    {"home", 3, "house.fill", "Home", "Ana Ekran"},
    {"back", 4, "chevron.backward", "Back", "Geri"},
    {"recents", 187, "square.on.square", "Recents", "Son Uygulamalar"},
    {"power", 26, "power", "Power", "Güç"},
    {"volumeUp", 24, "speaker.plus.fill", "Vol +", "Ses +"},
    {"volumeDown", 25, "speaker.minus.fill", "Vol -", "Ses -"},
    {"mediaPlayPause", 85, "playpause.fill", "Play/Pause", "Oynat/Duraklat"},
    {"mediaNext", 87, "forward.fill", "Next", "Sonraki"},
    {"mediaPrevious", 88, "backward.fill", "Prev", "Önceki"},
    {"wakeup", 224, "sun.max.fill", "Wake", "Uyandır"},
};

}  // namespace

// A linear, case-sensitive scan, so "VolumeUp" or "volume_up" give nullopt.
std::optional<AndroidHardwareKey> AndroidHardwareKey::fromRawValue(std::string_view raw) {
    for (const auto value : allCases)
        if (kKeys[value].raw == raw) return AndroidHardwareKey(value);
    return std::nullopt;
}

std::string_view AndroidHardwareKey::rawValue() const { return kKeys[value_].raw; }
int AndroidHardwareKey::adbKeyCode() const { return kKeys[value_].code; }
std::string_view AndroidHardwareKey::symbolName() const { return kKeys[value_].symbol; }

std::string AndroidHardwareKey::localizedTitle(QuorLanguage language) const {
    // quorText picks the English or Turkish text for the language.
    return quorText(kKeys[value_].en, kKeys[value_].tr, language);
}

}  // namespace corvane
