#include "kit/suite/QuorLiveActivityTile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kit/suite/SuiteJSON.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 5> kTones{"neutral", "active", "success", "warning", "danger"};

std::optional<double> clampedProgress(std::optional<double> progress) {
    if (!progress) return std::nullopt;
    if (std::isnan(*progress)) return 0.0;
    return std::clamp(*progress, 0.0, 1.0);
}

}  // namespace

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
    nlohmann::ordered_json json;
    json["app"] = app.rawValue();
    json["timestamp"] = isodate::format(timestamp);
    json["senderPID"] = senderPID;
    json["titleEN"] = titleEN;
    json["titleTR"] = titleTR;
    json["primaryMetric"] = primaryMetric;
    if (secondaryMetric) json["secondaryMetric"] = *secondaryMetric;
    if (progress) json["progress"] = *progress;
    json["symbolName"] = symbolName;
    json["tone"] = rawValue(tone);
    json["priority"] = priority;
    return suitejson::dump(json);
}

std::optional<QuorLiveActivityTile> QuorLiveActivityTile::decode(std::string_view text) {
    if (text.size() > maxEncodedBytes) return std::nullopt;
    const auto json = suitejson::parseObject(text);
    if (!json) return std::nullopt;
    const auto appRaw = suitejson::requiredText(*json, "app");
    const auto timestamp = suitejson::requiredText(*json, "timestamp");
    const auto pid = suitejson::requiredInteger(*json, "senderPID", std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
    const auto titleEN = suitejson::requiredText(*json, "titleEN");
    const auto titleTR = suitejson::requiredText(*json, "titleTR");
    const auto primary = suitejson::requiredText(*json, "primaryMetric");
    const auto secondary = suitejson::optionalText(*json, "secondaryMetric");
    const auto progress = suitejson::optionalNumber(*json, "progress");
    const auto symbol = suitejson::requiredText(*json, "symbolName");
    const auto toneRaw = suitejson::requiredText(*json, "tone");
    const auto priority = suitejson::requiredInteger(*json, "priority", std::numeric_limits<std::int64_t>::min(),
                                                     std::numeric_limits<std::int64_t>::max());
    if (!appRaw || !timestamp || !pid || !titleEN || !titleTR || !primary || !secondary || !progress || !symbol ||
        !toneRaw || !priority) {
        return std::nullopt;
    }
    const auto app = QuorSuiteApp::fromRawValue(*appRaw);
    const auto date = isodate::parse(*timestamp);
    const auto tone = toneFromRaw(*toneRaw);
    if (!app || !date || !tone) return std::nullopt;
    return QuorLiveActivityTile(*app, *date, static_cast<std::int32_t>(*pid), *titleEN, *titleTR, *primary, *secondary,
                                *progress, *symbol, *tone, *priority);
}

}  // namespace corvane
