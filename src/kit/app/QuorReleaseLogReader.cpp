/*
 * Reads release log text line by line, keeps the records that decode and, optionally, match an app
 * name, and returns them newest first.
 */
#include "kit/app/QuorReleaseLogReader.hpp"

#include <algorithm>

#include "kit/foundation/AppPaths.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::QuorReleaseLogReader {

std::vector<QuorReleaseLogRecord> parse(std::string_view text, const std::optional<std::string>& forApp) {
    std::vector<QuorReleaseLogRecord> records;
    for (const auto line : text::split(text, '\n', true)) {
        auto record = QuorReleaseLogRecord::decode(line);
        if (!record) continue;
        if (forApp && !text::equalsIgnoringCase(record->app, *forApp)) continue;
        records.push_back(std::move(*record));
    }
    // The lines come in the order they were written, so reversing puts the last written record
    // first.
    std::reverse(records.begin(), records.end());
    return records;
}

std::vector<QuorReleaseLogRecord> load(const std::filesystem::path& file, const std::optional<std::string>& forApp) {
    const auto text = files::readAll(file);
    // When readAll gives no text, the result is an empty list, not an error.
    if (!text) return {};
    return parse(*text, forApp);
}

std::vector<QuorReleaseLogRecord> loadBundled(const std::optional<std::string>& forApp,
                                              const std::optional<std::filesystem::path>& resourcesDirectory) {
    // A given directory wins over the application's own; with neither, the list is empty.
    const auto directory = resourcesDirectory ? resourcesDirectory : apppaths::resourcesDirectory();
    if (!directory) return {};
    return load(*directory / "release-log.jsonl", forApp);
}

}  // namespace corvane::QuorReleaseLogReader
