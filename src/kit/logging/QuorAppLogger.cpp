/*
 * Writes each log entry twice: to syslog, and as one JSON line in a per-application file that is
 * rotated by size. log builds the entry (random id, millisecond timestamp, version from the
 * provider, message with secrets masked) and sends it to syslog. Under the logger's mutex it then
 * creates the folder, rotates when the current file has reached its limit, and appends.
 * recentEntries and exportPlainText read back only the current file through decodeLogLine, and
 * clear removes every file under the same mutex.
 */
#include "kit/logging/QuorAppLogger.hpp"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/Uuid.hpp"
#include "kit/foundation/XdgDirs.hpp"

namespace corvane {
namespace {

// Floor that the constructor applies to maxFileBytes; with a limit of zero, every write would see
// size ≥ limit and rotate.
constexpr std::uint64_t kMinimumFileBytes = 4096;

struct LevelInfo {
    std::string_view raw;
    std::string_view label;
    int syslogPriority;
};

// Indexed by the QuorLogLevel value, so the rows must stay in the enum's order; logLevelFromRaw
// turns a row index back into a level.
constexpr LevelInfo kLevels[] = {
    {"debug", "DEBUG", LOG_DEBUG},
    {"info", "INFO", LOG_INFO},
    {"warn", "WARN", LOG_WARNING},
    {"error", "ERROR", LOG_ERR},
};

const LevelInfo& levelInfo(QuorLogLevel level) { return kLevels[static_cast<std::size_t>(level)]; }

// The masking rules, compiled once for the whole process: a bearer token, an
// OpenAI secret key, a Google API key, and the value after a key-like name.
class SecretMasks {
public:
    // A function-local static, so the patterns are compiled on first use, and C++ makes that first
    // initialisation thread-safe.
    static const SecretMasks& instance() {
        static const SecretMasks masks;
        return masks;
    }

    // Rules run in order, each on the previous rule's output; a rule whose matcher or replacement
    // fails leaves the text as it was. Example: "Authorization: Bearer abcdefgh12" becomes
    // "Authorization: Bearer [REDACTED]", and "token=abc123" becomes "token=[REDACTED]".
    std::string apply(std::string_view message) const {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(message.data(), static_cast<int32_t>(message.size())));
        for (const auto& rule : rules_) {
            UErrorCode status = U_ZERO_ERROR;
            // A fresh matcher for each call leaves the shared compiled patterns read-only, so
            // concurrent log calls need no lock here.
            std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(text, status));
            if (U_FAILURE(status)) continue;
            icu::UnicodeString replaced = matcher->replaceAll(rule.replacement, status);
            if (U_SUCCESS(status)) text = replaced;
        }
        std::string out;
        text.toUTF8String(out);
        return out;
    }

private:
    struct Rule {
        std::unique_ptr<icu::RegexPattern> pattern;
        icu::UnicodeString replacement;
    };

    // "$1" in a replacement keeps the captured prefix ("Bearer ", "password=") and masks only the
    // value after it; the two key rules replace their whole match.
    SecretMasks() {
        static constexpr std::pair<const char*, const char*> kRules[] = {
            {R"((?i)(bearer\s+)[A-Za-z0-9._\-]{8,})", "$1[REDACTED]"},
            {R"(\bsk-[A-Za-z0-9_\-]{10,}\b)", "[REDACTED_KEY]"},
            {R"(\bAIza[A-Za-z0-9\-_]{16,}\b)", "[REDACTED_KEY]"},
            {R"((?i)((?:api[_-]?key|token|secret|password)\s*[=:]\s*)[^\s,;"']+)", "$1[REDACTED]"},
        };
        for (const auto& [pattern, replacement] : kRules) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            std::unique_ptr<icu::RegexPattern> compiled(
                icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
            // A rule that does not compile is left out rather than failing every log call.
            if (U_SUCCESS(status) && compiled) rules_.push_back({std::move(compiled), icu::UnicodeString::fromUTF8(replacement)});
        }
    }

    std::vector<Rule> rules_;
};

// openlog runs once per process, and call_once keeps concurrent first calls from racing. The
// category is copied because a string_view need not end in the NUL that %s requires.
void writeSystemLog(QuorLogLevel level, std::string_view category, const std::string& message) {
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("corvane", LOG_PID, LOG_USER); });
    const std::string categoryText(category);
    ::syslog(LOG_USER | levelInfo(level).syslogPriority, "[%s] %s", categoryText.c_str(), message.c_str());
}

// Opens without O_CREAT, because appendLocked calls this only for an existing file. O_APPEND puts
// each write at the current end, and the loop resumes after partial writes and EINTR.
std::error_code appendToFile(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code result;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            result = {errno, std::generic_category()};
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // A failed close is reported only when no write error came first.
    if (::close(fd) != 0 && !result) result = {errno, std::generic_category()};
    return result;
}

std::string slugOf(const std::string& appName) { return text::replaceAll(text::lower(appName), " ", "-"); }

// Used when no provider is given, both by shared and by the constructor.
QuorAppLogger::VersionProvider defaultVersionProvider() {
    return [] { return QuorAppVersion::current("1.0.0", "100"); };
}

}  // namespace

std::string_view rawValue(QuorLogLevel level) { return levelInfo(level).raw; }
std::string_view label(QuorLogLevel level) { return levelInfo(level).label; }

// Linear search in which the row index is the enum value; unknown or differently cased text, such
// as "WARN", gives nothing.
std::optional<QuorLogLevel> logLevelFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        if (kLevels[i].raw == raw) return static_cast<QuorLogLevel>(i);
    }
    return std::nullopt;
}

std::string encodeLogLine(const QuorLogEntry& entry) {
    // nlohmann's objects keep their keys sorted, which is the file's order.
    const nlohmann::json object = {
        {"build", entry.build},     {"category", entry.category},   {"id", entry.id},          {"level", rawValue(entry.level)},
        {"message", entry.message}, {"timestamp", entry.timestamp}, {"version", entry.version},
    };
    // Indent -1 keeps the object on one line, as the line-per-entry file and the split on '\n' in
    // recentEntries require, since JSON escapes any newline in the message.
    // error_handler_t::replace substitutes invalid UTF-8 instead of throwing.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<QuorLogEntry> decodeLogLine(std::string_view line) {
    // Without exceptions a parse error gives a discarded value, which the is_object test rejects,
    // so a truncated or garbled line is skipped.
    const auto object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    auto field = [&](const char* key) -> const std::string* {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string *id = field("id"), *timestamp = field("timestamp"), *level = field("level"), *category = field("category"),
                      *message = field("message"), *version = field("version"), *build = field("build");
    // Extra keys are ignored, but a missing field or a non-text one, such as a numeric id, rejects
    // the line.
    if (!id || !timestamp || !level || !category || !message || !version || !build) return std::nullopt;
    const auto parsedLevel = logLevelFromRaw(*level);
    if (!parsedLevel) return std::nullopt;
    return QuorLogEntry{*id, *timestamp, *parsedLevel, *category, *message, *version, *build};
}

// The provider is used only when the name is first seen; later calls get the existing logger
// whatever provider they pass. The map keeps every logger alive until exit, and new loggers use
// the default folder, 2 MiB files and 5 rotated files.
std::shared_ptr<QuorAppLogger> QuorAppLogger::shared(const std::string& appName, VersionProvider versionProvider) {
    static std::mutex registryLock;
    static std::map<std::string, std::shared_ptr<QuorAppLogger>> registry;
    std::lock_guard guard(registryLock);
    auto& logger = registry[appName];
    if (!logger) {
        logger = std::make_shared<QuorAppLogger>(appName, std::nullopt, 2 * 1024 * 1024, 5,
                                                 versionProvider ? std::move(versionProvider) : defaultVersionProvider());
    }
    return logger;
}

std::filesystem::path QuorAppLogger::defaultDirectory(const std::string& appName) {
    return xdg::dataHome() / "Halvenor" / appName / "logs";
}

// appName_ is declared first, so it is already set when the later initialisers use it for the
// default folder and the file name.
QuorAppLogger::QuorAppLogger(std::string appName, std::optional<std::filesystem::path> directory, std::uint64_t maxFileBytes,
                             int maxRotatedFiles, VersionProvider versionProvider)
    : appName_(std::move(appName)),
      logDirectory_(directory ? std::move(*directory) : defaultDirectory(appName_)),
      currentLogFile_(logDirectory_ / (slugOf(appName_) + ".log")),
      maxFileBytes_(std::max(maxFileBytes, kMinimumFileBytes)),
      maxRotatedFiles_(std::max(maxRotatedFiles, 1)),
      versionProvider_(versionProvider ? std::move(versionProvider) : defaultVersionProvider()) {}

std::string QuorAppLogger::redactSecrets(std::string_view message) { return SecretMasks::instance().apply(message); }

void QuorAppLogger::log(QuorLogLevel level, std::string_view category, std::string_view message) {
    // Logging never fails its caller: a lost entry is reported on standard error.
    try {
        // Version, id, timestamp and masking are done before the lock is taken, so only the file
        // work is serialised, and concurrent lines may reach the file out of timestamp order.
        const QuorAppVersion version = versionProvider_();
        QuorLogEntry entry{Uuid::random().string(),   isodate::formatMillis(std::chrono::system_clock::now()),
                           level,
                           std::string(category),     redactSecrets(message),
                           version.shortVersion,      version.buildNumber};
        // Syslog gets the already masked text before the file is touched, so a failing file write
        // still leaves the syslog copy.
        writeSystemLog(level, category, entry.message);

        std::lock_guard guard(lock_);
        // The throwing overload: a folder that cannot be made ends in the catch below, as does an
        // append error.
        std::filesystem::create_directories(logDirectory_);
        // Rotation comes before the append, so the line that crosses the limit stays in the old
        // file. With a limit of 4096, a file at 4000 bytes takes a 200-byte line (4200); the next
        // call sees 4200 ≥ 4096 and rotates first.
        rotateIfNeededLocked();
        appendLocked(encodeLogLine(entry) + "\n");
    } catch (const std::exception& e) {
        std::cerr << "[QuorAppLogger:" << appName_ << "] write failed: " << e.what() << "\n";
    }
}

void QuorAppLogger::appendLocked(const std::string& line) {
    std::error_code ec;
    // The first line goes through writeAtomically, which creates the file; later lines are
    // appended in place. A failed existence check also takes the first path.
    if (std::filesystem::exists(currentLogFile_, ec)) {
        ec = appendToFile(currentLogFile_, line);
    } else {
        ec = files::writeAtomically(currentLogFile_, line);
    }
    if (ec) throw std::system_error(ec, currentLogFile_.string());
}

// "app.log" with index 2 gives "app.log.2".
std::filesystem::path QuorAppLogger::rotatedFile(int index) const {
    return currentLogFile_.string() + "." + std::to_string(index);
}

// Errors land in ec and are ignored: a failed size check means no rotation. Renaming from the
// highest index down keeps each target free. With 5 rotated files, .5 is removed, .4→.5 … .1→.2,
// and the current file becomes .1, recreated by the next append.
void QuorAppLogger::rotateIfNeededLocked() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(currentLogFile_, ec);
    if (ec || size < maxFileBytes_) return;
    std::filesystem::remove(rotatedFile(maxRotatedFiles_), ec);
    for (int i = maxRotatedFiles_ - 1; i >= 1; --i) {
        if (std::filesystem::exists(rotatedFile(i), ec)) std::filesystem::rename(rotatedFile(i), rotatedFile(i + 1), ec);
    }
    std::filesystem::rename(currentLogFile_, rotatedFile(1), ec);
}

// Only the current file is read, so entries already rotated away are not returned. Lines are
// scanned from the end, skipping undecodable ones and those ranked below minimumLevel, until limit
// entries are found; the result is newest first.
std::vector<QuorLogEntry> QuorAppLogger::recentEntries(int limit, QuorLogLevel minimumLevel) const {
    std::vector<QuorLogEntry> entries;
    if (limit <= 0) return entries;
    std::lock_guard guard(lock_);
    const auto contents = files::readAll(currentLogFile_);
    if (!contents) return entries;
    const auto lines = text::split(*contents, '\n', true);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        auto entry = decodeLogLine(*line);
        if (!entry || entry->level < minimumLevel) continue;
        entries.push_back(std::move(*entry));
        if (entries.size() >= static_cast<std::size_t>(limit)) break;
    }
    return entries;
}

// Reverses recentEntries back to oldest first, one line per entry without a trailing newline, as
// in "[ts] [WARN] [v1.2#34] [net] text".
std::string QuorAppLogger::exportPlainText(int limit, QuorLogLevel minimumLevel) const {
    const auto entries = recentEntries(limit, minimumLevel);
    std::string out;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!out.empty()) out += '\n';
        out += "[" + entry->timestamp + "] [" + std::string(label(entry->level)) + "] [v" + entry->version + "#" + entry->build +
               "] [" + entry->category + "] " + entry->message;
    }
    return out;
}

// Removes the current file and every rotated index up to maxRotatedFiles_; errors such as a
// missing file are ignored.
void QuorAppLogger::clear() {
    std::lock_guard guard(lock_);
    std::error_code ec;
    std::filesystem::remove(currentLogFile_, ec);
    for (int i = 1; i <= maxRotatedFiles_; ++i) std::filesystem::remove(rotatedFile(i), ec);
}

}  // namespace corvane
