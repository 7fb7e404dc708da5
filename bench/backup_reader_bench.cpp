// Reading a 200,000-message sms.db through the backup reader (messages/s; goal at
// least 300,000/s). BM_BareMessagesQuery is the floor: the same statement stepped
// through SQLite with the columns read and nothing built. Exporting a
// 10,000-message thread: CSV (goal under 0.1 s) and PDF (goal under 3 s).

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include "mobile/MobileTranscriptExporter.hpp"
#include "mobile/iOSBackupDatabase.hpp"
#include "mobile/iOSBackupFixture.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"

namespace {

using namespace corvane;
using testing::BackupFolder;

// The reader is expected to return kMessages messages. kThreadMessages sizes the in-memory thread
// used by the export benchmarks.
constexpr int kMessages = 200'000;
constexpr int kThreadMessages = 10'000;

// 500 chats with their handles; one message in ten has no text (attachments only).
const std::string& smsRows() {
    // kMessages * 10 / 9 gives 222,222 rows. Every i that is a multiple of 10 has NULL text, which
    // is 22,222 rows, leaving exactly 200,000 with text. The count check below expects that
    // 200,000. Odd rows get handle 1 + i % 500, and every message joins chat 1 + ROWID % 500.
    static const std::string sql =
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
        " INSERT INTO handle (ROWID, id) SELECT i, '+9055511' || i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
        " INSERT INTO chat (ROWID, guid, chat_identifier) SELECT i, 'c' || i, '+9055511' || i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kMessages * 10 / 9) +
        ") INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me)"
        " SELECT i, 'g' || i, CASE WHEN i % 10 = 0 THEN NULL ELSE 'Merhaba, see you at ' || (i % 24) ||"
        " ':00 near the station 🚉' END, CASE WHEN i % 2 THEN 1 + i % 500 ELSE 0 END,"
        " 700000000000000000 + i * 1000000000, i % 2 = 0 FROM n;"
        "INSERT INTO chat_message_join (chat_id, message_id, message_date) SELECT 1 + ROWID % 500, ROWID, date FROM message;"
        "COMMIT;";
    return sql;
}

// temp is declared before backup because backup's initializer uses temp.path(), and members are
// built in declaration order.
struct Fixture {
    testing::TempDir temp;
    BackupFolder backup{temp.path() / "backup"};
    std::filesystem::path sms;
    Fixture() {
        backup.writeInfo("Bench", "UDID", "17.5", "2026-12-01T00:00:00Z");
        backup.writeManifestPlist(false);
        backup.createManifest();
        sms = backup.addSMS(smsRows());
    }
};

// A function-local static builds the fixture on first use and shares it between all benchmarks in
// the binary.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ReadMessages200k(benchmark::State& state) {
    const iOSBackupSQLiteReader reader;
    const auto folder = fixture().backup.path();  // built outside the timing
    std::size_t count = 0;
    for (auto _ : state) {
        // The count is reset on every pass, so the check after the loop sees the total of a single
        // read.
        count = 0;
        for (const auto& thread : reader.readIMessageAndSMSThreads(folder)) count += thread.messages.size();
    }
    if (count != static_cast<std::size_t>(kMessages)) state.SkipWithError("wrong message count");
    // Items are counted as kMessages per iteration, so messages/s compares directly with
    // BM_BareMessagesQuery.
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ReadMessages200k)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_BareMessagesQuery(benchmark::State& state) {
    sqlite3* db = nullptr;
    // readOnlyURI returns a URI rather than a plain path, so SQLITE_OPEN_URI is needed alongside
    // the read-only flag.
    sqlite3_open_v2(iOSBackupDatabase::readOnlyURI(fixture().sms).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                    nullptr);
    constexpr std::string_view sql = iOSBackupSQLiteReader::messagesQuery;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Columns 0 and 4 are read as integers, and columns 1, 3 and 5 as text lengths. This
            // forces each value out of SQLite, while the sum itself means nothing.
            bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, 0) + sqlite3_column_int64(statement, 4));
            for (int column : {1, 3, 5}) {
                (void)sqlite3_column_text(statement, column);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            }
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BareMessagesQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

const MobileMessageThread& longThread() {
    // The lambda runs once, inside the static's initialization, so the 10,000 messages are built
    // only on first use.
    static const MobileMessageThread thread = [] {
        std::vector<MobileMessageItem> messages;
        for (int i = 0; i < kThreadMessages; ++i) {
            std::string body = "Message " + std::to_string(i) + ": see you at the station at " + std::to_string(i % 24) + ":00";
            if (i % 7 == 0) body += ", and bring the tickets, the umbrella and something to eat for the long ride home";
            // Odd i come from '+905551112233' and even i from "Me" with the from-me flag set.
            // Timestamps are 30 seconds apart.
            messages.emplace_back("ios-sms-" + std::to_string(i), MobileMessageSource::iMessageSMS, "k",
                                  i % 2 ? "+905551112233" : "Me", i % 2 == 0, body,
                                  TimePoint(std::chrono::seconds(1700000000 + i * 30)), false);
        }
        return MobileMessageThread("ios-sms-k", MobileMessageSource::iMessageSMS, "k", messages);
    }();
    return thread;
}

void BM_ExportCSV10k(benchmark::State& state) {
    const auto file = fixture().temp.path() / "out/thread.csv";
    (void)longThread();
    // Each iteration writes to, and overwrites, the same file.
    for (auto _ : state) MobileTranscriptExporter::exportThreadToCSV(longThread(), file);
    state.SetItemsProcessed(state.iterations() * kThreadMessages);
}
BENCHMARK(BM_ExportCSV10k)->Unit(benchmark::kMillisecond);

void BM_ExportPDF10k(benchmark::State& state) {
    const auto file = fixture().temp.path() / "out/thread.pdf";
    (void)longThread();
    for (auto _ : state) benchmark::DoNotOptimize(MobileTranscriptExporter::exportThreadToPDF(longThread(), "Bench", file).fingerprint);
    state.SetItemsProcessed(state.iterations() * kThreadMessages);
}
// The iteration count is fixed at 2 because each PDF export is slow.
BENCHMARK(BM_ExportPDF10k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
