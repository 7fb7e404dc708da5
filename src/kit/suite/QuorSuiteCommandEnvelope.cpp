#include "kit/suite/QuorSuiteCommandEnvelope.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "kit/foundation/Uuid.hpp"
#include "kit/suite/SuiteJSON.hpp"

namespace corvane {

QuorSuiteCommandEnvelope QuorSuiteCommandEnvelope::make(QuorSuiteCommandKind kind, QuorSuiteApp from, QuorSuiteApp to,
                                                        std::optional<std::int32_t> targetPID,
                                                        std::optional<std::string> targetName,
                                                        std::optional<std::string> payload) {
    return {Uuid::random().string(), isodate::wholeSeconds(std::chrono::system_clock::now()), from, to, kind,
            targetPID, std::move(targetName), std::move(payload)};
}

std::string QuorSuiteCommandEnvelope::encode() const {
    nlohmann::ordered_json json;
    json["id"] = id;
    json["timestamp"] = isodate::format(timestamp);
    json["sourceApp"] = sourceApp.rawValue();
    json["targetApp"] = targetApp.rawValue();
    json["kind"] = kind.rawValue();
    if (targetPID) json["targetPID"] = *targetPID;
    if (targetName) json["targetName"] = *targetName;
    if (payload) json["payload"] = *payload;
    return suitejson::dump(json);
}

std::optional<QuorSuiteCommandEnvelope> QuorSuiteCommandEnvelope::decode(std::string_view text) {
    if (text.size() > maxEncodedBytes) return std::nullopt;
    const auto json = suitejson::parseObject(text);
    if (!json) return std::nullopt;
    const auto id = suitejson::requiredText(*json, "id");
    const auto timestamp = suitejson::requiredText(*json, "timestamp");
    const auto source = suitejson::requiredText(*json, "sourceApp");
    const auto target = suitejson::requiredText(*json, "targetApp");
    const auto kindRaw = suitejson::requiredText(*json, "kind");
    if (!id || !timestamp || !source || !target || !kindRaw) return std::nullopt;
    const auto date = isodate::parse(*timestamp);
    const auto sourceApp = QuorSuiteApp::fromRawValue(*source);
    const auto targetApp = QuorSuiteApp::fromRawValue(*target);
    const auto kind = QuorSuiteCommandKind::fromRawValue(*kindRaw);
    if (!date || !sourceApp || !targetApp || !kind) return std::nullopt;

    const auto pid = suitejson::optionalInteger(*json, "targetPID", std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
    const auto name = suitejson::optionalText(*json, "targetName");
    const auto payload = suitejson::optionalText(*json, "payload");
    if (!pid || !name || !payload) return std::nullopt;
    std::optional<std::int32_t> targetPID;
    if (*pid) targetPID = static_cast<std::int32_t>(**pid);
    return QuorSuiteCommandEnvelope{*id, *date, *sourceApp, *targetApp, *kind, targetPID, *name, *payload};
}

}  // namespace corvane
