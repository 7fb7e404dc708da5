/*
 * Parses, prints, bumps and serializes three-part versions, and checks that a release moves
 * exactly one bump step from the previous one. Text and JSON both end in the clamping constructor.
 * bumped() computes the single allowed successor, and validateTransition compares against it,
 * sorting any mismatch into one of three QuorSemVerError kinds. Ordering is the defaulted
 * member-wise comparison, major first.
 */
#include "kit/app/QuorSemVer.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "kit/app/QuorSemVerError.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Indexed by QuorVersionBumpKind's underlying value, so its order must match the enum's
// declaration order; rawValue and versionBumpKindFromRaw both depend on that.
constexpr std::string_view kBumpRaw[] = {"build", "patch", "minor", "major"};

// One step up, staying at the largest value instead of overflowing.
std::int64_t next(std::int64_t value) { return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1; }

}  // namespace

std::string_view rawValue(QuorVersionBumpKind kind) { return kBumpRaw[static_cast<std::size_t>(kind)]; }

std::optional<QuorVersionBumpKind> versionBumpKindFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < std::size(kBumpRaw); ++i) {
        // Exact, case-sensitive match: "Patch" or " patch" yields nothing.
        if (kBumpRaw[i] == raw) return static_cast<QuorVersionBumpKind>(i);
    }
    return std::nullopt;
}

QuorSemVer::QuorSemVer(std::int64_t major, std::int64_t minor, std::int64_t patch)
    : major(std::max<std::int64_t>(major, 0)), minor(std::max<std::int64_t>(minor, 0)), patch(std::max<std::int64_t>(patch, 0)) {}

std::optional<QuorSemVer> QuorSemVer::parsing(std::string_view text) {
    std::string trimmed = text::trim(text);
    std::string_view rest = trimmed;
    if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
    const auto pieces = text::split(rest, '.', false);
    if (pieces.size() != 3) return std::nullopt;
    std::int64_t parts[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = text::parseInt64(pieces[i]);
        if (!value || *value < 0) return std::nullopt;
        parts[i] = *value;
    }
    return QuorSemVer(parts[0], parts[1], parts[2]);
}

QuorSemVer QuorSemVer::parse(std::string_view text) {
    if (auto version = parsing(text)) return *version;
    // The message quotes the caller's untrimmed text.
    throw QuorSemVerError::invalidFormat(std::string(text));
}

std::string QuorSemVer::description() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

QuorSemVer QuorSemVer::bumped(QuorVersionBumpKind kind) const {
    switch (kind) {
        case QuorVersionBumpKind::build:
            return *this;
        case QuorVersionBumpKind::patch:
            return {major, minor, next(patch)};
        case QuorVersionBumpKind::minor:
            // A minor or major bump resets the lower components: 1.4.7 becomes 1.5.0 or 2.0.0.
            return {major, next(minor), 0};
        case QuorVersionBumpKind::major:
            return {next(major), 0, 0};
    }
    return *this;
}

void QuorSemVer::validateTransition(const QuorSemVer& from, const QuorSemVer& to, QuorVersionBumpKind kind) {
    // Order of checks: a downgrade is reported first, then an exact match with the requested bump
    // passes; a build bump passes only when to equals from.
    if (to < from) throw QuorSemVerError::downgradeNotAllowed(from, to);
    if (to == from.bumped(kind)) return;
    // Differences of non-negative components cannot overflow.
    const bool skipped = to.major - from.major >= 2 || (to.major == from.major && to.minor - from.minor >= 2) ||
                         (to.major == from.major && to.minor == from.minor && to.patch - from.patch >= 2);
    // Example: 1.2.3 to 1.4.0 differs by two minors and is a skipped step; 1.2.3 to 2.2.3 is one
    // major up but does not reset minor and patch, so it falls through to unexpectedBumpKind.
    if (skipped) throw QuorSemVerError::multiStepJumpBlocked(from, to);
    throw QuorSemVerError::unexpectedBumpKind(kind, from, to);
}

nlohmann::json QuorSemVer::toJson() const { return {{"major", major}, {"minor", minor}, {"patch", patch}}; }

std::optional<QuorSemVer> QuorSemVer::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    std::int64_t parts[3];
    const char* keys[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto it = json.find(keys[i]);
        if (it == json.end() || !it->is_number_integer()) return std::nullopt;
        // A negative integer is accepted here and becomes 0 in the constructor, unlike parsing,
        // which rejects it.
        parts[i] = it->get<std::int64_t>();
    }
    return QuorSemVer(parts[0], parts[1], parts[2]);
}

}  // namespace corvane
