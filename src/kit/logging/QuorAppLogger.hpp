/*
 * Declares the log levels with their text forms, the entry record with its one-line JSON encoding,
 * and the logger that writes entries to syslog and to a size-rotated file and reads recent ones
 * back.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/app/QuorAppVersion.hpp"

namespace corvane {

// Ordered from least to most severe: the minimumLevel filters keep levels that compare at or above
// it, and the level table in the .cpp is indexed by these values.
enum class QuorLogLevel { debug, info, warn, error };

std::string_view rawValue(QuorLogLevel level);   // "debug" ...
std::string_view label(QuorLogLevel level);      // "DEBUG" ...
// Exact, case-sensitive match of the raw forms; anything else gives nothing.
std::optional<QuorLogLevel> logLevelFromRaw(std::string_view raw);

// Field order matters: log and decodeLogLine fill the entry by aggregate initialisation in this
// order.
struct QuorLogEntry {
    std::string id;
    std::string timestamp;
    QuorLogLevel level = QuorLogLevel::info;
    std::string category;
    std::string message;
    std::string version;
    std::string build;

    // Compares all seven fields, so an entry whose texts are valid UTF-8 equals
    // decodeLogLine(encodeLogLine(entry)).
    friend bool operator==(const QuorLogEntry&, const QuorLogEntry&) = default;
};

// One line of the log file: compact JSON with sorted keys, without the line feed.
std::string encodeLogLine(const QuorLogEntry& entry);
// Nothing unless the line is a JSON object with every field as text and a known level.
std::optional<QuorLogEntry> decodeLogLine(std::string_view line);

// One logger per application name: syslog plus a size-rotated JSON-lines file,
// secrets masked first. Thread-safe.
class QuorAppLogger {
public:
    using VersionProvider = std::function<QuorAppVersion()>;

    // The process-wide logger for appName; versionProvider matters only on the call that creates
    // it.
    static std::shared_ptr<QuorAppLogger> shared(const std::string& appName, VersionProvider versionProvider = nullptr);

    // A null directory means defaultDirectory(appName). maxFileBytes is raised to at least 4096
    // and maxRotatedFiles to at least 1, and a null provider falls back to a fixed default
    // version.
    QuorAppLogger(std::string appName, std::optional<std::filesystem::path> directory, std::uint64_t maxFileBytes,
                  int maxRotatedFiles, VersionProvider versionProvider);

    void log(QuorLogLevel level, std::string_view category, std::string_view message);
    // These shorthand forms take the message before the category, the reverse of log's order.
    void debug(std::string_view message, std::string_view category) { log(QuorLogLevel::debug, category, message); }
    void info(std::string_view message, std::string_view category) { log(QuorLogLevel::info, category, message); }
    void warn(std::string_view message, std::string_view category) { log(QuorLogLevel::warn, category, message); }
    void error(std::string_view message, std::string_view category) { log(QuorLogLevel::error, category, message); }

    // A limit of zero or less gives nothing; otherwise up to limit entries, newest first, from the
    // current file only.
    std::vector<QuorLogEntry> recentEntries(int limit, QuorLogLevel minimumLevel) const;
    std::string exportPlainText(int limit, QuorLogLevel minimumLevel) const;
    void clear();

    // Applies the masking rules from the .cpp; log calls it on every message before it leaves the
    // process.
    static std::string redactSecrets(std::string_view message);
    // $XDG_DATA_HOME/Halvenor/<appName>/logs (by default ~/.local/share/...).
    static std::filesystem::path defaultDirectory(const std::string& appName);

    const std::string& appName() const { return appName_; }
    const std::filesystem::path& logDirectory() const { return logDirectory_; }
    const std::filesystem::path& currentLogFile() const { return currentLogFile_; }
    std::uint64_t maxFileBytes() const { return maxFileBytes_; }
    int maxRotatedFiles() const { return maxRotatedFiles_; }

private:
    void rotateIfNeededLocked();
    void appendLocked(const std::string& line);
    std::filesystem::path rotatedFile(int index) const;

    std::string appName_;
    std::filesystem::path logDirectory_;
    std::filesystem::path currentLogFile_;
    std::uint64_t maxFileBytes_;
    int maxRotatedFiles_;
    VersionProvider versionProvider_;
    // Guards the log file and its rotations; it is mutable so that the const readers can lock it
    // too.
    mutable std::mutex lock_;
};

}  // namespace corvane
