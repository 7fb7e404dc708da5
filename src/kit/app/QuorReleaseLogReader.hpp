#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/app/QuorReleaseLogRecord.hpp"

namespace corvane::QuorReleaseLogReader {

// The records of a release log file, newest (last written) first; lines that
// do not decode are skipped. With `forApp`, only records whose app equals it
// ignoring case. Empty when the file cannot be read.
std::vector<QuorReleaseLogRecord> load(const std::filesystem::path& file, const std::optional<std::string>& forApp);
// The same over the text of a release log.
std::vector<QuorReleaseLogRecord> parse(std::string_view text, const std::optional<std::string>& forApp);
// "release-log.jsonl" of a resources directory (absent: the application's own).
std::vector<QuorReleaseLogRecord> loadBundled(const std::optional<std::string>& forApp,
                                              const std::optional<std::filesystem::path>& resourcesDirectory = std::nullopt);

}  // namespace corvane::QuorReleaseLogReader
