/*
 * Turns a command envelope into JSON text and back. make stamps a new envelope with a random UUID
 * and the current time cut to whole seconds. encode writes the members in one fixed key order.
 * decode reads them back through a JSONObjectReader and gives nothing unless every read succeeds.
 */
#include "kit/suite/QuorSuiteCommandEnvelope.hpp"

#include <nlohmann/json.hpp>

#include "kit/foundation/JSONObjectReader.hpp"
#include "kit/foundation/JSONText.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {

QuorSuiteCommandEnvelope QuorSuiteCommandEnvelope::make(QuorSuiteCommandKind kind, QuorSuiteApp from, QuorSuiteApp to,
                                                        std::optional<std::int32_t> targetPID,
                                                        std::optional<std::string> targetName,
                                                        std::optional<std::string> payload) {
    return {Uuid::random().string(), isodate::wholeSeconds(std::chrono::system_clock::now()), from, to, kind,
            targetPID, std::move(targetName), std::move(payload)};
}

std::string QuorSuiteCommandEnvelope::encode() const {
    // ordered_json keeps keys in insertion order rather than sorting them, so the assignments
    // below set the key order that the header states.
    nlohmann::ordered_json json;
    json["id"] = id;
    json["timestamp"] = isodate::format(timestamp);
    json["sourceApp"] = sourceApp.rawValue();
    json["targetApp"] = targetApp.rawValue();
    json["kind"] = kind.rawValue();
    // Optional members are written only when present; encode never emits a JSON null for them.
    if (targetPID) json["targetPID"] = *targetPID;
    if (targetName) json["targetName"] = *targetName;
    if (payload) json["payload"] = *payload;
    return jsontext::serializeInOrder(json);
}

std::optional<QuorSuiteCommandEnvelope> QuorSuiteCommandEnvelope::decode(std::string_view text) {
    // The size check comes before parsing, so an oversized text is rejected without being parsed.
    if (text.size() > maxEncodedBytes) return std::nullopt;
    const auto json = jsontext::parseObject(text);
    if (!json) return std::nullopt;
    // The reads below are not checked one by one: all of them run, and the single ok() check
    // decides whether the envelope is built and the optionals dereferenced.
    JSONObjectReader r(*json);
    // Wraps fromRawValue so the reader can map the raw string to an application; an unknown name
    // yields nullopt.
    const auto app = [](std::string_view raw) { return QuorSuiteApp::fromRawValue(raw); };
    auto id = r.text("id");
    const auto timestamp = r.date("timestamp");
    const auto sourceApp = r.enumeration<QuorSuiteApp>("sourceApp", app);
    const auto targetApp = r.enumeration<QuorSuiteApp>("targetApp", app);
    const auto kind = r.enumeration<QuorSuiteCommandKind>(
        "kind", [](std::string_view raw) { return QuorSuiteCommandKind::fromRawValue(raw); });
    const auto targetPID = r.optionalInteger<std::int32_t>("targetPID");
    auto targetName = r.optionalText("targetName");
    auto payload = r.optionalText("payload");
    if (!r.ok()) return std::nullopt;
    return QuorSuiteCommandEnvelope{std::move(id), timestamp, *sourceApp, *targetApp,
                                    *kind, targetPID, std::move(targetName), std::move(payload)};
}

}  // namespace corvane
