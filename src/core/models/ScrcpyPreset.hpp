#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// The five ways of mirroring an Android screen with scrcpy, in display order.
class ScrcpyPreset {
public:
    enum Value : std::uint8_t { ultra60fps, balanced, lowLatencyWifi, noAudioPresentation, keepScreenOff };

    constexpr ScrcpyPreset(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 5> allCases{ultra60fps, balanced, lowLatencyWifi, noAudioPresentation, keepScreenOff};

    // Exact match of the raw value, or nothing ("Balanced" is not "balanced").
    static std::optional<ScrcpyPreset> fromRawValue(std::string_view raw);
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }

    std::string localizedTitle(QuorLanguage language) const;
    std::string localizedSubtitle(QuorLanguage language) const;

private:
    Value value_;
};

}  // namespace corvane
