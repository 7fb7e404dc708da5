#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/IsoDate.hpp"
#include "kit/suite/QuorSuiteApp.hpp"

namespace corvane {

// A small live summary of one suite application, shown by the others.
struct QuorLiveActivityTile {
    enum class Tone { neutral, active, success, warning, danger };

    QuorSuiteApp app;
    TimePoint timestamp;  // whole seconds
    std::int32_t senderPID;
    std::string titleEN;
    std::string titleTR;
    std::string primaryMetric;
    std::optional<std::string> secondaryMetric;
    std::optional<double> progress;  // 0 ... 1
    std::string symbolName;
    Tone tone;
    std::int64_t priority;  // higher comes first

    // Clamps `progress` into 0 ... 1 (NaN counts as 0); without `symbolName`
    // the application's own symbol is used.
    QuorLiveActivityTile(QuorSuiteApp app, TimePoint timestamp, std::int32_t senderPID, std::string titleEN,
                         std::string titleTR, std::string primaryMetric, std::optional<std::string> secondaryMetric,
                         std::optional<double> progress, std::optional<std::string> symbolName, Tone tone,
                         std::int64_t priority);

    // Compact JSON, keys in the order app, timestamp, senderPID, titleEN,
    // titleTR, primaryMetric, secondaryMetric, progress, symbolName, tone,
    // priority; absent values left out.
    std::string encode() const;
    // Nothing for a text over `maxEncodedBytes`, invalid JSON, a missing or
    // mistyped member, an unknown application or tone, or a bad date. A
    // stored progress is clamped as by the constructor.
    static std::optional<QuorLiveActivityTile> decode(std::string_view text);

    static constexpr std::size_t maxEncodedBytes = 16 * 1024;

    friend bool operator==(const QuorLiveActivityTile&, const QuorLiveActivityTile&) = default;
};

std::string_view rawValue(QuorLiveActivityTile::Tone tone);
std::optional<QuorLiveActivityTile::Tone> toneFromRaw(std::string_view raw);

}  // namespace corvane
