#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/app/QuorSemVer.hpp"

namespace corvane {

struct QuorAppVersion {
    std::string shortVersion;
    std::string buildNumber;

    // This build's version and build number (fixed at configure time), each
    // trimmed and replaced by its fallback when empty.
    static QuorAppVersion current(const std::string& fallbackVersion = "1.0.0", const std::string& fallbackBuild = "100");
    // The same rule over given entries: a missing or blank entry yields its fallback.
    static QuorAppVersion fromEntries(std::optional<std::string_view> shortVersion, std::optional<std::string_view> buildNumber,
                                      const std::string& fallbackVersion, const std::string& fallbackBuild);

    std::string tag() const { return "v" + shortVersion; }
    std::string detailedDisplay() const { return "v" + shortVersion + " (" + buildNumber + ")"; }
    // Nothing when the short version is not MAJOR.MINOR.PATCH.
    std::optional<QuorSemVer> semVer() const { return QuorSemVer::parsing(shortVersion); }

    friend bool operator==(const QuorAppVersion&, const QuorAppVersion&) = default;
};

}  // namespace corvane
