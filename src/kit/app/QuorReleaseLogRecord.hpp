#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// One release: one JSON object per line of the release log. Every member is
// optional and takes the default below; a member of the wrong type makes the
// line unreadable.
struct QuorReleaseLogRecord {
    std::string timestamp;
    std::string app;
    std::string fromVersion = "0.0.0";
    std::string toVersion = "1.0.0";
    std::int64_t fromBuild = 0;
    std::int64_t toBuild = 100;
    std::string bumpKind = "patch";
    std::string section = "Changed";
    std::string summary;
    std::vector<std::string> details;
    std::string gitCommit;
    std::map<std::string, std::string> summaryI18n;               // "summary_i18n": language tag to text
    std::map<std::string, std::vector<std::string>> detailsI18n;  // "details_i18n"

    // timestamp-app-toVersion-toBuild
    std::string id() const;
    // The date part: the first 10 characters of the timestamp.
    std::string shortDate() const;
    // The language's own entry, then pt-BR for pt-PT and zh-Hans for zh-Hant,
    // then "en", then `summary` / `details`; empty entries are skipped.
    std::string localizedSummary(QuorLanguage language) const;
    std::vector<std::string> localizedDetails(QuorLanguage language) const;

    // Nothing for a line that is not a JSON object or has a member of the wrong type.
    static std::optional<QuorReleaseLogRecord> decode(std::string_view line);

    friend bool operator==(const QuorReleaseLogRecord&, const QuorReleaseLogRecord&) = default;
};

}  // namespace corvane
