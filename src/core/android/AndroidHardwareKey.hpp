#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// The keys that can be sent with `input keyevent`. The raw value and id are the case name.
class AndroidHardwareKey {
public:
    enum Value : std::uint8_t {
        home, back, recents, power, volumeUp, volumeDown, mediaPlayPause, mediaNext, mediaPrevious, wakeup
    };

    constexpr AndroidHardwareKey(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 10> allCases{home,           back,      recents,      power,         volumeUp,
                                                    volumeDown,     mediaPlayPause, mediaNext, mediaPrevious, wakeup};

    // Exact match of the case name ("volumeUp"), or nothing.
    static std::optional<AndroidHardwareKey> fromRawValue(std::string_view raw);
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // Android's key event code (HOME = 3, BACK = 4, ...).
    int adbKeyCode() const;
    // An icon name of the symbol set the shell uses.
    std::string_view symbolName() const;
    std::string localizedTitle(QuorLanguage language) const;

private:
    Value value_;
};

}  // namespace corvane
