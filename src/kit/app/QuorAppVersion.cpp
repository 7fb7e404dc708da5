/*
 * Picks this build's version and build number, trimming each and using the given fallback when an
 * entry is absent or blank.
 */
#include "kit/app/QuorAppVersion.hpp"

#include "corvane/BuildInfo.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {

QuorAppVersion QuorAppVersion::fromEntries(std::optional<std::string_view> shortVersion, std::optional<std::string_view> buildNumber,
                                           const std::string& fallbackVersion, const std::string& fallbackBuild) {
    auto pick = [](std::optional<std::string_view> value, const std::string& fallback) {
        std::string trimmed = value ? text::trim(*value) : std::string();
        // "  2.1.0 " becomes "2.1.0"; "   " trims to empty and yields the fallback, for example
        // "1.0.0".
        return trimmed.empty() ? fallback : trimmed;
    };
    return {pick(shortVersion, fallbackVersion), pick(buildNumber, fallbackBuild)};
}

QuorAppVersion QuorAppVersion::current(const std::string& fallbackVersion, const std::string& fallbackBuild) {
    return fromEntries(buildinfo::kVersion, buildinfo::kBuildNumber, fallbackVersion, fallbackBuild);
}

}  // namespace corvane
