#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/IsoDate.hpp"
#include "kit/suite/QuorSuiteApp.hpp"
#include "kit/suite/QuorSuiteCommandKind.hpp"

namespace corvane {

// One command from one suite application to another, as written to the
// target's pending file.
struct QuorSuiteCommandEnvelope {
    std::string id;        // canonical upper-case UUID
    TimePoint timestamp;   // whole seconds
    QuorSuiteApp sourceApp;
    QuorSuiteApp targetApp;
    QuorSuiteCommandKind kind;
    std::optional<std::int32_t> targetPID;
    std::optional<std::string> targetName;
    std::optional<std::string> payload;

    // A new envelope: a fresh UUID and the current time.
    static QuorSuiteCommandEnvelope make(QuorSuiteCommandKind kind, QuorSuiteApp from, QuorSuiteApp to,
                                         std::optional<std::int32_t> targetPID = std::nullopt,
                                         std::optional<std::string> targetName = std::nullopt,
                                         std::optional<std::string> payload = std::nullopt);

    // Compact JSON, keys in the order id, timestamp, sourceApp, targetApp, kind,
    // targetPID, targetName, payload; absent values are left out.
    std::string encode() const;
    // Nothing for a text over `maxEncodedBytes`, invalid JSON, a missing or
    // mistyped required member, an unknown application or kind, or a bad date.
    // A JSON null in an optional member reads as absent.
    static std::optional<QuorSuiteCommandEnvelope> decode(std::string_view text);

    // Commands are short texts; anything longer is not a command.
    static constexpr std::size_t maxEncodedBytes = 64 * 1024;

    friend bool operator==(const QuorSuiteCommandEnvelope&, const QuorSuiteCommandEnvelope&) = default;
};

}  // namespace corvane
