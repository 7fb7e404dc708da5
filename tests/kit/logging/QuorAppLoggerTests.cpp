/*
 * Tests QuorAppLogger, which writes each entry as one JSON line to a file named after a slug of
 * the application name. It masks secrets in messages, rotates the file at a size limit, and reads
 * entries back newest first or exports them as plain text. Free functions cover level names,
 * secret redaction and line encoding and decoding. LoggerTest builds loggers in a temporary
 * directory with a fixed version provider, so recorded versions are predictable. The last test
 * covers shared per-name instances under XDG_DATA_HOME.
 */
#include "kit/logging/QuorAppLogger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Version provider handed to each logger; recorded entries must carry these values.
QuorAppVersion fixedVersion() { return {"1.4.0", "57"}; }

// Reads a file line by line without line feeds, giving an empty list for a missing file.
std::vector<std::string> fileLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> messages(const std::vector<QuorLogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.message);
    return out;
}

class LoggerTest : public ::testing::Test {
protected:
    // Defaults are one MiB per file and five rotated files; tests pass smaller limits to force
    // rotation.
    QuorAppLogger makeLogger(std::uint64_t maxBytes = 1 << 20, int rotated = 5) const {
        return QuorAppLogger("Corvane", dir.path() / "logs", maxBytes, rotated, fixedVersion);
    }
    // Each test gets its own temporary directory for the logs.
    TempDir dir;
};

TEST(LogLevelTest, RawValuesLabelsAndOrder) {
    const struct {
        QuorLogLevel level;
        const char* raw;
        const char* label;
    } cases[] = {{QuorLogLevel::debug, "debug", "DEBUG"},
                 {QuorLogLevel::info, "info", "INFO"},
                 {QuorLogLevel::warn, "warn", "WARN"},
                 {QuorLogLevel::error, "error", "ERROR"}};
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.level), c.raw);
        EXPECT_EQ(label(c.level), c.label);
        EXPECT_EQ(logLevelFromRaw(c.raw), c.level);
    }
    // Parsing is exact and case-sensitive: the upper-case label and the longer spelling are
    // rejected.
    EXPECT_EQ(logLevelFromRaw("WARN"), std::nullopt);
    EXPECT_EQ(logLevelFromRaw("warning"), std::nullopt);
    // The order matters because recentEntries filters by a minimum level.
    EXPECT_LT(QuorLogLevel::debug, QuorLogLevel::info);
    EXPECT_LT(QuorLogLevel::info, QuorLogLevel::warn);
    EXPECT_LT(QuorLogLevel::warn, QuorLogLevel::error);
}

TEST(RedactSecretsTest, MasksOnlyTheSecretPart) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"Authorization: Bearer abcDEF123456", "Authorization: Bearer [REDACTED]"},
        {"bEaReR\tabcd.ef-gh_ij done", "bEaReR\t[REDACTED] done"},
        {"Bearer abc", "Bearer abc"},
        {"Bearer abcdefg", "Bearer abcdefg"},
        {"password = hunter2, then more", "password = [REDACTED], then more"},
        {"api-key:abc123", "api-key:[REDACTED]"},
        {"api_key: abc123", "api_key: [REDACTED]"},
        {"apikey:abc123", "apikey:[REDACTED]"},
        {"APIKEY=x;rest", "APIKEY=[REDACTED];rest"},
        {"token=abc def", "token=[REDACTED] def"},
        {"Secret: s3cr3t\"quoted", "Secret: [REDACTED]\"quoted"},
        {"secret: 'quoted'", "secret: 'quoted'"},
        {"key sk-abcdefghij1234 end", "key [REDACTED_KEY] end"},
        {"sk-proj-AbC_dEf-123456", "[REDACTED_KEY]"},
        {"sk-short", "sk-short"},
        {"task-abcdefghijklmnop", "task-abcdefghijklmnop"},
        {"key=AIzaSyA1234567890abcdef", "key=[REDACTED_KEY]"},
        {"use AIzaSyA1234567890abcdef now", "use [REDACTED_KEY] now"},
        {"AIza123456789012345", "AIza123456789012345"},
        {"Bearer sk-abcdefghijklmnop", "Bearer [REDACTED]"},
        {"şifre ünlü 🙂 nothing secret", "şifre ünlü 🙂 nothing secret"},
        {"", ""},
    };
    // A Bearer token of up to seven characters stays, and longer ones are masked. Values after
    // password, api-key, api_key, apikey, token or secret are masked up to whitespace, a comma, a
    // semicolon or a quote, but a value that begins with a quote is left alone. sk- and AIza keys
    // are masked only when long enough and not joined to a preceding word, as "task-" shows. A
    // Bearer match wins over the key rule.
    for (const auto& c : cases) EXPECT_EQ(QuorAppLogger::redactSecrets(c.input), c.expected) << c.input;
}

TEST(LogLineTest, EncodesCompactlyWithSortedKeysAndRoundTrips) {
    const QuorLogEntry entry{"8C1F4B7E-0D55-4B7A-9E55-3E3A2C1B0A99", "2025-03-01T09:15:42.117Z", QuorLogLevel::warn, "adb",
                             "say \"hi\"\nnext line ü", "1.4.0", "57"};
    const std::string line = encodeLogLine(entry);
    // Keys come out alphabetically with no spaces, the quotes and the newline are escaped, and ü
    // is written as raw UTF-8.
    EXPECT_EQ(line,
              "{\"build\":\"57\",\"category\":\"adb\",\"id\":\"8C1F4B7E-0D55-4B7A-9E55-3E3A2C1B0A99\",\"level\":\"warn\","
              "\"message\":\"say \\\"hi\\\"\\nnext line ü\",\"timestamp\":\"2025-03-01T09:15:42.117Z\",\"version\":\"1.4.0\"}");
    // Decoding the encoded line returns an equal entry, so no field is lost.
    EXPECT_EQ(decodeLogLine(line), entry);
}

TEST(LogLineTest, RejectsLinesThatAreNotWholeEntries) {
    const std::string good = encodeLogLine({"I", "T", QuorLogLevel::info, "c", "m", "v", "b"});
    ASSERT_TRUE(decodeLogLine(good));
    // Rejected: empty text, non-JSON, an array, a missing version, an unknown level and a
    // non-string build.
    const char* bad[] = {
        "",
        "not json",
        "[1,2]",
        "{\"build\":\"b\",\"category\":\"c\",\"id\":\"I\",\"level\":\"info\",\"message\":\"m\",\"timestamp\":\"T\"}",
        "{\"build\":\"b\",\"category\":\"c\",\"id\":\"I\",\"level\":\"loud\",\"message\":\"m\",\"timestamp\":\"T\",\"version\":\"v\"}",
        "{\"build\":2,\"category\":\"c\",\"id\":\"I\",\"level\":\"info\",\"message\":\"m\",\"timestamp\":\"T\",\"version\":\"v\"}",
    };
    for (const char* line : bad) EXPECT_EQ(decodeLogLine(line), std::nullopt) << line;
    // A line cut in half, as after an interrupted write, also decodes to nothing.
    EXPECT_EQ(decodeLogLine(good.substr(0, good.size() / 2)), std::nullopt);
}

TEST_F(LoggerTest, WritesOneMaskedJsonLinePerEntry) {
    auto logger = makeLogger();
    EXPECT_EQ(logger.currentLogFile(), dir.path() / "logs" / "corvane.log");
    const auto before = std::chrono::system_clock::now();
    logger.info("pairing with token=abc123", "token=category");
    logger.error("second", "adb");

    const auto lines = fileLines(logger.currentLogFile());
    ASSERT_EQ(lines.size(), 2u);
    const auto first = decodeLogLine(lines[0]);
    ASSERT_TRUE(first);
    // Only the message is masked; the category keeps "token=category" as given.
    EXPECT_EQ(first->message, "pairing with token=[REDACTED]");
    EXPECT_EQ(first->category, "token=category") << "the category is written as given";
    EXPECT_EQ(first->level, QuorLogLevel::info);
    EXPECT_EQ(first->version, "1.4.0");
    EXPECT_EQ(first->build, "57");
    const auto id = Uuid::parse(first->id);
    ASSERT_TRUE(id);
    // The id is a UUID already in the form Uuid::string produces.
    EXPECT_EQ(id->string(), first->id);
    EXPECT_TRUE(std::regex_match(first->timestamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << first->timestamp;
    // Milliseconds are cut off before parsing, so the lower bound is the start time rounded down
    // to whole seconds.
    const auto stamped = isodate::parse(first->timestamp.substr(0, 19) + "Z");
    ASSERT_TRUE(stamped);
    EXPECT_LE(*stamped, std::chrono::system_clock::now());
    EXPECT_GE(*stamped, isodate::wholeSeconds(before));
    // Re-encoding reproduces the file line exactly, so the logger writes encodeLogLine's output.
    EXPECT_EQ(lines[0], encodeLogLine(*first));
    // Each entry gets a fresh id.
    EXPECT_NE(decodeLogLine(lines[1])->id, first->id);
}

TEST_F(LoggerTest, FileNameIsTheSlugOfTheApplicationName) {
    // The name "Link Studio" becomes lower case with a hyphen for the space; zero limits do not
    // stop construction.
    QuorAppLogger logger("Link Studio", dir.path(), 0, 0, fixedVersion);
    EXPECT_EQ(logger.currentLogFile(), dir.path() / "link-studio.log");
}

TEST_F(LoggerTest, LimitsAreRaisedToTheirMinimum) {
    auto logger = makeLogger(100, 0);
    // 100 bytes is raised to 4096, and zero rotated files to one.
    EXPECT_EQ(logger.maxFileBytes(), 4096u);
    EXPECT_EQ(logger.maxRotatedFiles(), 1);
}

TEST_F(LoggerTest, RotationKeepsAtMostTheConfiguredFiles) {
    auto logger = makeLogger(4096, 5);
    const std::string padding(150, 'x');
    // 400 entries of over 150 bytes each are far more than six files of 4096 bytes can hold, so
    // older entries must be dropped.
    for (int i = 0; i < 400; ++i) logger.info("entry " + std::to_string(i) + " " + padding, "storage");

    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(logger.logDirectory())) names.insert(f.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"corvane.log", "corvane.log.1", "corvane.log.2", "corvane.log.3", "corvane.log.4",
                                            "corvane.log.5"}));
    for (const auto& name : names) {
        // The 512 bytes of slack let a file end slightly past the limit.
        EXPECT_LT(fs::file_size(logger.logDirectory() / name), 4096u + 512u) << name;
    }
    // The newest rotated file continues where the current file starts.
    const auto rotated = fileLines(logger.logDirectory() / "corvane.log.1");
    const auto current = fileLines(logger.currentLogFile());
    // substr(6) skips "entry " to read the entry number.
    const auto lastRotated = std::stoi(decodeLogLine(rotated.back())->message.substr(6));
    const auto firstCurrent = std::stoi(decodeLogLine(current.front())->message.substr(6));
    EXPECT_EQ(firstCurrent, lastRotated + 1);
    // The oldest entries are gone.
    for (const auto& name : names) {
        const auto contents = files::readAll(logger.logDirectory() / name);
        // Entry 0 is in no file, current or rotated.
        EXPECT_EQ(contents->find("\"entry 0 "), std::string::npos) << name;
    }
}

TEST_F(LoggerTest, RecentEntriesAreNewestFirstAndFiltered) {
    auto logger = makeLogger();
    logger.error("old error", "adb");
    logger.info("a", "adb");
    logger.warn("b", "adb");
    logger.error("c", "adb");
    logger.info("d", "adb");
    logger.warn("e", "adb");
    // Newest first, keeping only entries at or above the given level: the three newest
    // warn-or-error entries are e, c and b.
    EXPECT_EQ(messages(logger.recentEntries(3, QuorLogLevel::warn)), (std::vector<std::string>{"e", "c", "b"}));
    EXPECT_EQ(messages(logger.recentEntries(2, QuorLogLevel::debug)), (std::vector<std::string>{"e", "d"}));
    // With fewer matches than the limit, all of them come back, down to the first entry written.
    EXPECT_EQ(messages(logger.recentEntries(10, QuorLogLevel::error)), (std::vector<std::string>{"c", "old error"}));
    // A limit of zero returns nothing.
    EXPECT_TRUE(logger.recentEntries(0, QuorLogLevel::debug).empty());
}

TEST_F(LoggerTest, UnreadableLinesAreSkipped) {
    auto logger = makeLogger();
    logger.info("first", "adb");
    {
        // Appends an unparseable line, an empty line and an incomplete object between two real
        // entries.
        std::ofstream(logger.currentLogFile(), std::ios::app) << "garbage\n\n{\"level\":\"info\"}\n";
    }
    logger.info("second", "adb");
    const auto line = encodeLogLine({"I", "T", QuorLogLevel::info, "c", "cut", "v", "b"});
    {
        // Leaves a truncated last line with no line feed.
        std::ofstream(logger.currentLogFile(), std::ios::app) << line.substr(0, line.size() - 5);
    }
    EXPECT_EQ(messages(logger.recentEntries(10, QuorLogLevel::debug)), (std::vector<std::string>{"second", "first"}));
}

TEST_F(LoggerTest, ExportIsOldestFirstWithoutTrailingLineFeed) {
    auto logger = makeLogger();
    // An empty log exports an empty string.
    EXPECT_EQ(logger.exportPlainText(10, QuorLogLevel::debug), "");
    logger.info("connected", "adb");
    logger.warn("save failed", "storage");
    const auto entries = logger.recentEntries(10, QuorLogLevel::debug);
    ASSERT_EQ(entries.size(), 2u);
    // Each line is "[timestamp] [LABEL] [v<version>#<build>] [category] message", oldest first,
    // joined by line feeds with none after the last.
    EXPECT_EQ(logger.exportPlainText(10, QuorLogLevel::debug),
              "[" + entries[1].timestamp + "] [INFO] [v1.4.0#57] [adb] connected\n[" + entries[0].timestamp +
                  "] [WARN] [v1.4.0#57] [storage] save failed");
    EXPECT_EQ(logger.exportPlainText(10, QuorLogLevel::error), "");
}

TEST_F(LoggerTest, DeletedDirectoryIsCreatedAgain) {
    auto logger = makeLogger();
    logger.info("before", "lifecycle");
    // Removing the directory loses "before"; the next write creates the directory again.
    fs::remove_all(logger.logDirectory());
    logger.info("after", "lifecycle");
    EXPECT_EQ(messages(logger.recentEntries(10, QuorLogLevel::debug)), (std::vector<std::string>{"after"}));
}

TEST_F(LoggerTest, ClearRemovesCurrentAndRotatedFiles) {
    auto logger = makeLogger(4096, 2);
    // 100 entries of more than 100 bytes fill more than three files of 4096 bytes, so
    // corvane.log.2 exists.
    for (int i = 0; i < 100; ++i) logger.info(std::string(100, 'y'), "storage");
    ASSERT_TRUE(fs::exists(logger.logDirectory() / "corvane.log.2"));
    logger.clear();
    // clear deletes the files but keeps the directory.
    EXPECT_TRUE(fs::is_empty(logger.logDirectory()));
    EXPECT_TRUE(logger.recentEntries(10, QuorLogLevel::debug).empty());
    logger.clear();  // nothing left to delete: still quiet
}

TEST_F(LoggerTest, WriteFailureIsReportedOnStandardErrorOnly) {
    // A regular file where a directory is needed makes creating the log directory fail.
    dir.write("blocked", "a file where the folder should be");
    QuorAppLogger logger("Corvane", dir.path() / "blocked" / "logs", 4096, 1, fixedVersion);
    ::testing::internal::CaptureStderr();
    // A failed write does not throw; the next lines check that the report goes to standard error,
    // tagged with the logger's name and ending in a newline.
    EXPECT_NO_THROW(logger.info("lost", "storage"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[QuorAppLogger:Corvane] write failed: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_TRUE(logger.recentEntries(10, QuorLogLevel::debug).empty());
}

TEST_F(LoggerTest, InvalidUtf8IsWrittenAsReplacementCharacters) {
    auto logger = makeLogger();
    // Invalid bytes in both the message and the category become U+FFFD when written.
    logger.info("bad \xFF byte", "bad \xFE category");
    const auto entries = logger.recentEntries(1, QuorLogLevel::debug);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "bad \uFFFD byte");
    EXPECT_EQ(entries[0].category, "bad \uFFFD category");
}

TEST_F(LoggerTest, ConcurrentCallsWriteWholeLines) {
    auto logger = makeLogger(4096, 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&logger, t] {
            // Four threads write 50 entries each into a small rotating log.
            for (int i = 0; i < 50; ++i) logger.info("thread " + std::to_string(t) + " entry " + std::to_string(i), "suite");
        });
    }
    for (auto& thread : threads) thread.join();
    int count = 0;
    for (const auto& f : fs::directory_iterator(logger.logDirectory())) {
        for (const auto& line : fileLines(f.path())) {
            // Every line in every file decodes, so concurrent entries never interleave within a
            // line.
            EXPECT_TRUE(decodeLogLine(line)) << line;
            ++count;
        }
    }
    EXPECT_GT(count, 0);
    // At most 200 lines remain, since rotation over three 4096-byte files may drop older ones.
    EXPECT_LE(count, 200);
}

TEST_F(LoggerTest, WithoutProviderTheBuildsVersionIsRecorded) {
    // With a null provider the logger records QuorAppVersion::current().
    QuorAppLogger logger("Corvane", dir.path(), 4096, 1, nullptr);
    logger.info("hello", "lifecycle");
    const auto entries = logger.recentEntries(1, QuorLogLevel::debug);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].version, QuorAppVersion::current().shortVersion);
    EXPECT_EQ(entries[0].build, QuorAppVersion::current().buildNumber);
}

TEST(SharedLoggerTest, OneLoggerPerExactNameInTheDataDirectory) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Saves XDG_DATA_HOME so it can be restored after the test points it at the temporary
    // directory.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);

    auto first = QuorAppLogger::shared("CorvaneSharedTest", fixedVersion);
    auto again = QuorAppLogger::shared("CorvaneSharedTest", [] { return QuorAppVersion{"9.9.9", "9"}; });
    auto other = QuorAppLogger::shared("corvanesharedtest");
    // Instances are keyed by the exact name: the same name returns the same object, and a name
    // differing only in case gets another.
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // Shared loggers live under XDG_DATA_HOME in Halvenor/<name>/logs.
    EXPECT_EQ(first->logDirectory(), dir.path() / "Halvenor" / "CorvaneSharedTest" / "logs");
    EXPECT_EQ(first->currentLogFile().filename(), "corvanesharedtest.log");
    // Both names slug to the same file name, though the instances differ.
    EXPECT_EQ(other->currentLogFile().filename(), "corvanesharedtest.log");
    // Shared loggers use 2 MiB files and five rotated files.
    EXPECT_EQ(first->maxFileBytes(), 2097152u);
    EXPECT_EQ(first->maxRotatedFiles(), 5);
    again->info("hello", "lifecycle");
    // The version comes from the first provider; the provider passed with the second call is
    // ignored.
    EXPECT_EQ(first->recentEntries(1, QuorLogLevel::debug).at(0).version, "1.4.0") << "the second provider is ignored";

    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace corvane
