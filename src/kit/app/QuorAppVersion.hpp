#pragma once

#include <string>

namespace corvane {

struct QuorAppVersion {
    std::string shortVersion;
    std::string buildNumber;

    // This build's version and build number (fixed at configure time), each
    // trimmed and replaced by its fallback when empty.
    static QuorAppVersion current(const std::string& fallbackVersion = "1.0.0", const std::string& fallbackBuild = "100");

    std::string tag() const { return "v" + shortVersion; }
    std::string detailedDisplay() const { return "v" + shortVersion + " (" + buildNumber + ")"; }

    friend bool operator==(const QuorAppVersion&, const QuorAppVersion&) = default;
};

}  // namespace corvane
