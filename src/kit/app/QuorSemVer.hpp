#pragma once

#include <compare>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class QuorVersionBumpKind { build, patch, minor, major };

std::string_view rawValue(QuorVersionBumpKind kind);  // "build", "patch", "minor", "major"
std::optional<QuorVersionBumpKind> versionBumpKindFromRaw(std::string_view raw);

// A "MAJOR.MINOR.PATCH" version and the suite's release policy: a release
// moves exactly one step from the previous one.
struct QuorSemVer {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    QuorSemVer() = default;
    // A negative component is stored as 0.
    QuorSemVer(std::int64_t major, std::int64_t minor, std::int64_t patch);

    // Nothing unless the text (trimmed, one leading "v" or "V" removed) is
    // three non-negative integers separated by "."; no suffixes.
    static std::optional<QuorSemVer> parsing(std::string_view text);
    // The same, but throws QuorSemVerError (invalidFormat).
    static QuorSemVer parse(std::string_view text);

    std::string description() const;
    QuorSemVer bumped(QuorVersionBumpKind kind) const;

    // Throws QuorSemVerError when `to` is not `from` moved one step of `kind`.
    static void validateTransition(const QuorSemVer& from, const QuorSemVer& to, QuorVersionBumpKind kind);

    nlohmann::json toJson() const;
    static std::optional<QuorSemVer> fromJson(const nlohmann::json& json);

    friend auto operator<=>(const QuorSemVer&, const QuorSemVer&) = default;
};

}  // namespace corvane
