/*
 * Maps each scrcpy preset to its raw name and to its English and Turkish title and subtitle,
 * through one table indexed by the enum value.
 */
#include "core/models/ScrcpyPreset.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

struct PresetTexts {
    std::string_view raw;
    std::string_view titleEn, titleTr;
    std::string_view subtitleEn, subtitleTr;
};

// Rows are indexed by ScrcpyPreset::Value, so they must keep the enum's order and count. A
// reordered row would give one preset another preset's name and texts.
constexpr PresetTexts kTexts[] = {
    {"ultra60fps", "Ultra 60fps", "Ultra 60fps", "60fps \u00B7 16 Mbps \u00B7 1920px", "60fps \u00B7 16 Mbps \u00B7 1920px"},
    {"balanced", "Balanced", "Dengeli", "60fps \u00B7 8 Mbps \u00B7 1440px", "60fps \u00B7 8 Mbps \u00B7 1440px"},
    {"lowLatencyWifi", "Low Latency Wi-Fi", "Düşük Gecikme Wi-Fi", "45fps \u00B7 4 Mbps \u00B7 1080px \u00B7 Zero buffer",
     "45fps \u00B7 4 Mbps \u00B7 1080px \u00B7 Sıfır tampon"},
    {"noAudioPresentation", "No-Audio Presentation", "Sessiz Sunum",
     "60fps \u00B7 No Audio \u00B7 Show Touches \u00B7 Stay Awake",
     "60fps \u00B7 Sessiz \u00B7 Dokunuş Göster \u00B7 Uyanık Kal"},
    {"keepScreenOff", "Keep Screen Off", "Ekran Kapalı Tut", "60fps \u00B7 Phone Screen Off \u00B7 Stay Awake",
     "60fps \u00B7 Telefon Ekranı Kapalı \u00B7 Uyanık Kal"},
};

}  // namespace

// A linear search over allCases that compares raw names exactly. The first equal name wins, and an
// empty or unknown name gives nothing.
std::optional<ScrcpyPreset> ScrcpyPreset::fromRawValue(std::string_view raw) {
    for (const auto value : allCases)
        if (kTexts[value].raw == raw) return ScrcpyPreset(value);
    return std::nullopt;
}

std::string_view ScrcpyPreset::rawValue() const { return kTexts[value_].raw; }

std::string ScrcpyPreset::localizedTitle(QuorLanguage language) const {
    return quorText(kTexts[value_].titleEn, kTexts[value_].titleTr, language);
}

std::string ScrcpyPreset::localizedSubtitle(QuorLanguage language) const {
    return quorText(kTexts[value_].subtitleEn, kTexts[value_].subtitleTr, language);
}

}  // namespace corvane
