#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// What a phone on the portal can ask the desktop to do: media keys, output
// volume and presentation slides. The raw value is the case name.
class MacRemoteAction {
public:
    enum Value : std::uint8_t { playPause, nextTrack, prevTrack, volumeUp, volumeDown, volumeMute, slideNext, slidePrev };

    constexpr MacRemoteAction(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 8> allCases{playPause,  nextTrack,  prevTrack, volumeUp,
                                                   volumeDown, volumeMute, slideNext, slidePrev};

    // Exact, case-sensitive match of the raw value ("playPause"), or nothing.
    static std::optional<MacRemoteAction> fromRawValue(std::string_view raw);
    std::string_view rawValue() const;
    std::string localizedLabel(QuorLanguage language) const;

private:
    Value value_;
};

// The outcome of one remote action; `detail` is shown to the person on the phone.
struct MacRemoteExecutionResult {
    bool success = false;
    std::string detail;

    bool operator==(const MacRemoteExecutionResult&) const = default;
};

}  // namespace corvane
