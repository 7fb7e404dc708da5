/*
 * Maps each remote action to its raw name and its English and Turkish labels through a table
 * indexed by the enum value. The rows must therefore stay in the same order as the enum cases.
 * fromRawValue scans allCases, while rawValue and localizedLabel read the row directly.
 */
#include "core/companion/MacRemoteAction.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

struct ActionFacts {
    std::string_view raw;
    std::string_view en;
    std::string_view tr;
};

// Row i must describe enum value i, because every lookup indexes this array with value_.
constexpr ActionFacts kActions[] = {
    {"playPause", "Play / Pause", "Oynat / Duraklat"},
    {"nextTrack", "Next Track", "Sonraki Parça"},
    {"prevTrack", "Previous Track", "Önceki Parça"},
    {"volumeUp", "Volume Up", "Sesi Artır"},
    {"volumeDown", "Volume Down", "Sesi Azalt"},
    {"volumeMute", "Mute / Unmute", "Sesi Kapat / Aç"},
    {"slideNext", "Next Slide", "Sonraki Slayt"},
    {"slidePrev", "Previous Slide", "Önceki Slayt"},
};

}  // namespace

std::optional<MacRemoteAction> MacRemoteAction::fromRawValue(std::string_view raw) {
    // Linear scan in allCases order; a name matches only exactly.
    for (const auto value : allCases)
        if (kActions[value].raw == raw) return MacRemoteAction(value);
    return std::nullopt;
}

std::string_view MacRemoteAction::rawValue() const { return kActions[value_].raw; }

std::string MacRemoteAction::localizedLabel(QuorLanguage language) const {
    return quorText(kActions[value_].en, kActions[value_].tr, language);
}

}  // namespace corvane
