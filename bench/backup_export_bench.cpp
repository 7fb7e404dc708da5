// The backup commands run as a user runs them, each printed next to its reference
// and the ratio. Builds two backups first (outside the timings): one of 100,000
// messages in 100 chats, one chat holding 10,000 of them, and one whose single
// chat holds 100,000. Usage: bench_backup_export [RUNS]   (best of RUNS, default 3)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/process/QuorBinaryLocator.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/iOSBackupFixture.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"

namespace {

using namespace corvane;
using testing::BackupFolder;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The mixed backup puts kThread of its kAll messages into the exported chat.
constexpr int kThread = 10'000;
constexpr int kAll = 100'000;

// `messages` rows; chat 1 ('+905551112233') gets those with i % every == 0, the rest spread over 99 chats.
std::string rowsSQL(int messages, int every) {
    const std::string n = std::to_string(messages);
    // With every = kAll / kThread = 10, rows where i % 10 == 0 land in chat 1, which gives 10,000
    // of the 100,000. With every = 1, all rows land there. Other rows go to chats 2 + i % 99, that
    // is chats 2 to 100.
    const std::string chat = "CASE WHEN i % " + std::to_string(every) + " = 0 THEN 1 ELSE 2 + i % 99 END";
    return "BEGIN;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
           " INSERT INTO handle (ROWID, id) SELECT i, '+9055511122' || (32 + i) FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
           " INSERT INTO chat (ROWID, guid, chat_identifier) SELECT i, 'c' || i, '+9055511122' || (32 + i) FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ")"
           " INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me)"
           " SELECT i, 'g' || i, 'Message ' || i || ': see you at the station at ' || (i % 24) || ':00'"
           " || CASE WHEN i % 7 = 0 THEN ', and bring the tickets, the umbrella and something to eat for the long"
           " ride home' ELSE '' END, CASE WHEN i % 2 THEN " + chat + " ELSE 0 END,"
           " 700000000000000000 + i * 1000000000, i % 2 = 0 FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ")"
           " INSERT INTO chat_message_join (chat_id, message_id, message_date) SELECT " + chat + ", i, 0 FROM n;"
           "COMMIT;";
}

struct Backup {
    BackupFolder folder;
    fs::path sms;
    // The setup runs in a fixed order: info, manifest plist, manifest, then the SMS database.
    // addSMS returns the path to the sms database file, which the sqlite3 reference runs open
    // directly.
    Backup(const fs::path& path, int messages, int every) : folder(path) {
        folder.writeInfo("Bench", "UDID", "17.5", "2026-12-01T00:00:00Z");
        folder.writeManifestPlist(false);
        folder.createManifest();
        sms = folder.addSMS(rowsSQL(messages, every));
    }
};

struct Run {
    double seconds = 0;      // wall time
    double cpuSeconds = 0;   // user + system time of the program, steadier on a busy machine
    long peakKilobytes = 0;  // peak resident memory
};

// Returns the number that follows the label, or 0 when the label is absent. It also reads the
// kilobytes line, because atof stops at the first character that is not part of a number.
double secondsAfter(const std::string& report, std::string_view label) {
    const auto at = report.find(label);
    return at == std::string::npos ? 0 : std::atof(report.c_str() + at + label.size());
}

// One program run under /usr/bin/time -v; exits the benchmark when it fails.
Run runOnce(const std::string& program, const std::vector<std::string>& arguments) {
    QuorProcessRequest request;
    request.executable = "/usr/bin/time";
    // /usr/bin/time -v runs the program with its arguments and writes its resource report to
    // stderr.
    request.arguments = {"-v", program};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // Setting LANGUAGE to English keeps the report's labels in English, so the lookups below find
    // them.
    request.environment = std::map<std::string, std::string>{{"LANGUAGE", "en"}};
    const auto start = Clock::now();
    const auto result = QuorProcessRunner::run(request);
    // Wall time is taken around the whole child run, including the startup of /usr/bin/time
    // itself.
    Run run{std::chrono::duration<double>(Clock::now() - start).count(), 0, 0};
    const std::string report = result.stderrString();
    // A failed run ends the whole benchmark, because a ratio against it would be meaningless.
    // /usr/bin/time passes on the program's exit status.
    if (result.exitCode != 0) {
        std::fprintf(stderr, "%s failed (%d): %s\n", program.c_str(), result.exitCode, report.c_str());
        std::exit(1);
    }
    run.cpuSeconds = secondsAfter(report, "User time (seconds): ") + secondsAfter(report, "System time (seconds): ");
    run.peakKilobytes = static_cast<long>(secondsAfter(report, "Maximum resident set size (kbytes): "));
    return run;
}

// The best (fastest) of `runs` runs, with the largest peak seen.
Run best(int runs, const std::string& program, const std::vector<std::string>& arguments) {
    // Times start at 1e300, so the first run always replaces them. The peak starts at 0 and keeps
    // the maximum, so the times are the best runs while the memory is the worst seen.
    Run result{1e300, 1e300, 0};
    for (int i = 0; i < runs; ++i) {
        const auto run = runOnce(program, arguments);
        result.seconds = std::min(result.seconds, run.seconds);
        result.cpuSeconds = std::min(result.cpuSeconds, run.cpuSeconds);
        result.peakKilobytes = std::max(result.peakKilobytes, run.peakKilobytes);
    }
    return result;
}

// The Messages statement with the chat key written in, as `sqlite3 -csv` runs it.
std::string referenceSQL(const std::string& chatKey) {
    // messagesQuery carries the chat key as the parameter ?1. sqlite3 on the command line cannot
    // bind it, so the value is written into the text.
    std::string sql(iOSBackupSQLiteReader::messagesQuery);
    const std::string parameter = "?1";
    // An empty key becomes NULL, which the listing reference uses to ask for every message. Any
    // other key becomes a quoted literal, such as '+905551112233'.
    const std::string literal = chatKey.empty() ? "NULL" : "'" + chatKey + "'";
    // Each new search starts after the inserted literal, so every ?1 is replaced and none of the
    // replacement text is searched again.
    for (auto at = sql.find(parameter); at != std::string::npos; at = sql.find(parameter, at + literal.size()))
        sql.replace(at, parameter.size(), literal);
    return sql;
}

}  // namespace

int main(int argc, char** argv) {
    // RUNS defaults to 3. A value of 0, or text that atoi reads as 0, is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string corvane = CORVANE_CLI_PATH;
    const auto sqlite = QuorBinaryLocator::locate("sqlite3", std::nullopt, {});
    if (!sqlite) {
        std::fprintf(stderr, "sqlite3 not found (apt install sqlite3)\n");
        return 1;
    }
    const testing::TempDir temp;
    // every = 10 puts 10,000 messages in the thread. The single backup below uses every = 1, so
    // all 100,000 go to the same thread.
    const Backup mixed(temp.path() / "mixed", kAll, kAll / kThread);
    const Backup single(temp.path() / "single", kAll, 1);
    const std::string thread = "ios-sms-+905551112233";
    const std::string mixedPath = mixed.folder.path().string();
    const auto out = [&](const char* name) { return (temp.path() / name).string(); };

    // items = 0 leaves out the messages-per-second column. When it is printed, the rate divides by
    // CPU time, not wall time.
    const auto line = [](const char* what, const Run& run, double items) {
        std::printf("  %-31s %7.3f s wall %7.3f s CPU", what, run.seconds, run.cpuSeconds);
        if (items > 0) std::printf("  %9.0f messages/s (CPU)", items / run.cpuSeconds);
        std::printf("  %6.1f MB peak\n", run.peakKilobytes / 1024.0);
    };
    // A ratio above 1 means the corvane command took longer than the reference.
    const auto ratio = [](const Run& ours, const Run& reference, const char* goal) {
        std::printf("  ratio                           %7.2f wall %7.2f CPU  (goal %s)\n", ours.seconds / reference.seconds,
                    ours.cpuSeconds / reference.cpuSeconds, goal);
    };

    const Run csv = best(runs, corvane, {"backups", "export", mixedPath, thread, "--csv", out("t.csv")});
    // The reference runs sqlite3 -csv on the same sms.db with the thread's key, so both sides
    // select the same rows.
    const Run csvReference = best(runs, sqlite->string(), {"-csv", mixed.sms.string(), referenceSQL("+905551112233")});
    std::printf("CSV of %d messages (in a backup of %d)\n", kThread, kAll);
    line("corvane backups export --csv", csv, 0);
    line("sqlite3 -csv, same rows", csvReference, 0);
    ratio(csv, csvReference, "<= 2");

    const Run list = best(runs, corvane, {"backups", "messages", mixedPath, "--json"});
    // The empty key turns into NULL, so this reference selects all messages, as the listing
    // command does.
    const Run listReference = best(runs, sqlite->string(), {"-csv", mixed.sms.string(), referenceSQL("")});
    std::printf("Listing %d messages (goal >= 300000 messages/s)\n", kAll);
    line("corvane backups messages", list, kAll);
    line("sqlite3 -csv, same rows", listReference, kAll);
    ratio(list, listReference, "none: the reference");

    const Run pdf10k = best(runs, corvane, {"backups", "export", mixedPath, thread, "--pdf", out("t.pdf")});
    // The 100,000-message PDF always runs once, whatever RUNS is, so its figures are a single run
    // rather than a best of several.
    const Run pdf100k = best(1, corvane, {"backups", "export", single.folder.path().string(), thread, "--pdf", out("all.pdf")});
    std::printf("PDF (goals: 10,000 under 3 s; 100,000 under 30 s and 100 MB)\n");
    line("10,000 messages", pdf10k, 0);
    line("100,000 messages", pdf100k, 0);
    std::printf("  ratio 100k/10k                  %7.2f CPU, memory %.2f (flat: far below 10)\n",
                pdf100k.cpuSeconds / pdf10k.cpuSeconds,
                static_cast<double>(pdf100k.peakKilobytes) / static_cast<double>(std::max(1L, pdf10k.peakKilobytes)));
    return 0;
}
