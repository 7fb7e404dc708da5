/*
 * Builds, encodes and decodes live activity tiles as JSON. kTones gives each Tone its raw text by
 * enum position, so rawValue and toneFromRaw rely on the table and the enum keeping the same
 * order. The constructor normalizes its input: whole-second timestamp, clamped progress and a
 * default symbol. decode reads every member through one JSONObjectReader and checks ok() once at
 * the end. It then goes through the same constructor, so a decoded tile is normalized exactly like
 * a built one.
 */
#include "kit/suite/QuorLiveActivityTile.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kit/foundation/JSONObjectReader.hpp"
#include "kit/foundation/JSONText.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 5> kTones{"neutral", "active", "success", "warning", "danger"};

std::optional<double> clampedProgress(std::optional<double> progress) {
    if (!progress) return std::nullopt;
    // std::clamp returns NaN unchanged because every comparison with it is false, so NaN is mapped
    // to 0 before clamping.
    if (std::isnan(*progress)) return 0.0;
    // For example, 1.4 becomes 1 and -0.2 becomes 0; 0.5 stays as it is.
    return std::clamp(*progress, 0.0, 1.0);
}

}  // namespace

// Indexes kTones by the enum's underlying value; for example, warning (3) gives "warning".
std::string_view rawValue(QuorLiveActivityTile::Tone tone) { return kTones[static_cast<std::size_t>(tone)]; }

std::optional<QuorLiveActivityTile::Tone> toneFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kTones.size(); ++i) {
        if (kTones[i] == raw) return static_cast<QuorLiveActivityTile::Tone>(i);
    }
    return std::nullopt;
}

QuorLiveActivityTile::QuorLiveActivityTile(QuorSuiteApp app_, TimePoint timestamp_, std::int32_t senderPID_,
                                           std::string titleEN_, std::string titleTR_, std::string primaryMetric_,
                                           std::optional<std::string> secondaryMetric_, std::optional<double> progress_,
                                           std::optional<std::string> symbolName_, Tone tone_, std::int64_t priority_)
    : app(app_),
      timestamp(isodate::wholeSeconds(timestamp_)),
      senderPID(senderPID_),
      titleEN(std::move(titleEN_)),
      titleTR(std::move(titleTR_)),
      primaryMetric(std::move(primaryMetric_)),
      secondaryMetric(std::move(secondaryMetric_)),
      progress(clampedProgress(progress_)),
      symbolName(symbolName_ ? std::move(*symbolName_) : std::string(app_.symbolName())),
      tone(tone_),
      priority(priority_) {}

std::string QuorLiveActivityTile::encode() const {
    // ordered_json keeps members in insertion order, which fixes the key order of the output.
    nlohmann::ordered_json json;
    json["app"] = app.rawValue();
    json["timestamp"] = isodate::format(timestamp);
    json["senderPID"] = senderPID;
    json["titleEN"] = titleEN;
    json["titleTR"] = titleTR;
    json["primaryMetric"] = primaryMetric;
    // Absent optionals are left out rather than written as null; decode reads these two members
    // with its optional readers.
    if (secondaryMetric) json["secondaryMetric"] = *secondaryMetric;
    if (progress) json["progress"] = *progress;
    json["symbolName"] = symbolName;
    json["tone"] = rawValue(tone);
    json["priority"] = priority;
    return jsontext::serializeInOrder(json);
}

std::optional<QuorLiveActivityTile> QuorLiveActivityTile::decode(std::string_view text) {
    // The size limit is checked before parsing, so oversized text is never parsed.
    if (text.size() > maxEncodedBytes) return std::nullopt;
    const auto json = jsontext::parseObject(text);
    if (!json) return std::nullopt;
    JSONObjectReader r(*json);
    // Each read records its own failure in the reader instead of returning early; the values are
    // used only after the single ok() check below.
    const auto app =
        r.enumeration<QuorSuiteApp>("app", [](std::string_view raw) { return QuorSuiteApp::fromRawValue(raw); });
    const auto timestamp = r.date("timestamp");
    const auto pid = r.integer<std::int32_t>("senderPID");
    auto titleEN = r.text("titleEN");
    auto titleTR = r.text("titleTR");
    auto primary = r.text("primaryMetric");
    auto secondary = r.optionalText("secondaryMetric");
    const auto progress = r.optionalNumber("progress");
    auto symbol = r.text("symbolName");
    const auto tone = r.enumeration<Tone>("tone", toneFromRaw);
    const auto priority = r.integer<std::int64_t>("priority");
    // app and tone are dereferenced only past this check.
    if (!r.ok()) return std::nullopt;
    // The progress read from the text goes through the constructor and is clamped here, e.g. a
    // stored 3 becomes 1.
    return QuorLiveActivityTile(*app, timestamp, pid, std::move(titleEN), std::move(titleTR), std::move(primary),
                                std::move(secondary), progress, std::move(symbol), *tone, priority);
}

}  // namespace corvane
