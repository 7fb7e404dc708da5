#include "kit/app/QuorAppVersion.hpp"

#include "corvane/BuildInfo.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {

QuorAppVersion QuorAppVersion::current(const std::string& fallbackVersion, const std::string& fallbackBuild) {
    auto pick = [](const char* value, const std::string& fallback) {
        std::string trimmed = text::trim(value);
        return trimmed.empty() ? fallback : trimmed;
    };
    return {pick(buildinfo::kVersion, fallbackVersion), pick(buildinfo::kBuildNumber, fallbackBuild)};
}

}  // namespace corvane
