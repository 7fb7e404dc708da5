/*
 * Checks ScrcpyPreset: the order of allCases, each case's raw value and id, exact parsing of raw
 * values, and the English and Turkish titles and subtitles. kPresets lists every case in display
 * order with all its expected strings, and each test walks that table.
 */
#include "core/models/ScrcpyPreset.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct PresetRow {
    ScrcpyPreset preset;
    const char* raw;
    const char* titleEn;
    const char* titleTr;
    const char* subtitleEn;
    const char* subtitleTr;
};

// In display order; the separators are U+00B7 with a blank on each side.
const PresetRow kPresets[] = {
    {ScrcpyPreset::ultra60fps, "ultra60fps", "Ultra 60fps", "Ultra 60fps", "60fps · 16 Mbps · 1920px",
     "60fps · 16 Mbps · 1920px"},
    {ScrcpyPreset::balanced, "balanced", "Balanced", "Dengeli", "60fps · 8 Mbps · 1440px", "60fps · 8 Mbps · 1440px"},
    {ScrcpyPreset::lowLatencyWifi, "lowLatencyWifi", "Low Latency Wi-Fi", "Düşük Gecikme Wi-Fi",
     "45fps · 4 Mbps · 1080px · Zero buffer", "45fps · 4 Mbps · 1080px · Sıfır tampon"},
    {ScrcpyPreset::noAudioPresentation, "noAudioPresentation", "No-Audio Presentation", "Sessiz Sunum",
     "60fps · No Audio · Show Touches · Stay Awake", "60fps · Sessiz · Dokunuş Göster · Uyanık Kal"},
    {ScrcpyPreset::keepScreenOff, "keepScreenOff", "Keep Screen Off", "Ekran Kapalı Tut",
     "60fps · Phone Screen Off · Stay Awake", "60fps · Telefon Ekranı Kapalı · Uyanık Kal"},
};

TEST(ScrcpyPreset, CasesInDisplayOrderWithTheirRawValues) {
    // The size check comes first so the indexed loop stays inside allCases.
    ASSERT_EQ(ScrcpyPreset::allCases.size(), std::size(kPresets));
    for (std::size_t i = 0; i < std::size(kPresets); ++i) {
        const ScrcpyPreset preset = ScrcpyPreset::allCases[i];
        EXPECT_EQ(preset, kPresets[i].preset) << i;
        EXPECT_EQ(preset.rawValue(), kPresets[i].raw);
        // id must equal the raw value.
        EXPECT_EQ(preset.id(), kPresets[i].raw);
        EXPECT_EQ(ScrcpyPreset::fromRawValue(kPresets[i].raw), preset);
    }
}

TEST(ScrcpyPreset, ReadsOnlyTheExactRawValue) {
    // fromRawValue neither folds case nor trims, and an empty string is not a preset.
    for (const char* raw : {"Balanced", "BALANCED", " balanced", "balanced ", "ultra60FPS", "", "lowLatencyWiFi"}) {
        EXPECT_EQ(ScrcpyPreset::fromRawValue(raw), std::nullopt) << raw;
    }
}

TEST(ScrcpyPreset, TitlesAndSubtitlesInEnglishAndTurkish) {
    for (const auto& row : kPresets) {
        EXPECT_EQ(row.preset.localizedTitle(QuorLanguage::en), row.titleEn) << row.raw;
        EXPECT_EQ(row.preset.localizedTitle(QuorLanguage::tr), row.titleTr) << row.raw;
        EXPECT_EQ(row.preset.localizedSubtitle(QuorLanguage::en), row.subtitleEn) << row.raw;
        EXPECT_EQ(row.preset.localizedSubtitle(QuorLanguage::tr), row.subtitleTr) << row.raw;
    }
}

}  // namespace
}  // namespace corvane
