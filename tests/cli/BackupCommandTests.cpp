/*
 * Runs the built corvane program against a fake iOS backup folder and checks its backups commands
 * end to end: listing backups, listing conversations, and exporting one conversation to CSV or
 * PDF. Each test builds a fresh Backups fixture, which writes two device backups into a temporary
 * root, then starts the program as a child process and inspects its exit status, standard output
 * and standard error. Exports are compared by the SHA-256 fingerprint the program prints, and the
 * PDF is read back through pdftotext. Some tests alter the fixture's SMS database first to reach
 * the undrawable-character and damaged-database paths.
 */
#include <gtest/gtest.h>

#include "CommandLineHarness.hpp"

#include <nlohmann/json.hpp>

#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/iOSBackupFixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::BackupFolder;

// Starts the program once with the given arguments and returns its captured status and streams;
// unlike the harness helpers it puts nothing into the child's environment itself.
QuorProcessResult runCorvane(std::vector<std::string> arguments) {
    QuorProcessRequest request;
    request.executable = std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane";
    request.arguments = std::move(arguments);
    return QuorProcessRunner::run(request);
}

// Two backups under one root: an older one with Messages and WhatsApp, a newer encrypted one.
struct Backups {
    // Declared first because members are initialised in declaration order, and root below needs
    // temp.path() to exist already.
    testing::TempDir temp;
    fs::path root = temp.path() / "Backup";
    // An unencrypted backup that gets a manifest and both message databases in the constructor.
    BackupFolder phone{root / "00008110-AAAA"};
    // Only Info and an encrypted manifest plist are written here, which is enough for it to be
    // listed while its messages are refused.
    BackupFolder locked{root / "00008110-BBBB"};

    Backups() {
        phone.writeInfo("Ada’s iPhone", "00008110-AAAA", "17.5", "2026-11-01T09:00:00Z");
        phone.writeManifestPlist(false);
        phone.createManifest();
        // One handle and chat with two messages: an incoming one whose text starts with '=' and an
        // outgoing one (handle_id 0, is_from_me 1) with an emoji and a line break, 60 seconds
        // later, so CSV quoting and escaping are exercised.
        phone.addSMS(R"SQL(
INSERT INTO handle (ROWID, id) VALUES (1, '+15550001');
INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'c1', '+15550001');
INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES
  (1, 'a', '=SUM(A1)', 1, 700000000, 0), (2, 'b', 'Fine 👍
two lines', 0, 700000060, 1);
INSERT INTO chat_message_join VALUES (1, 1, 0), (1, 2, 0);
)SQL");
        // Its one message time, 700000100, is later than either SMS message, and the conversation
        // listing expects this chat first.
        phone.addWhatsApp(R"SQL(
INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '4915112345@s.whatsapp.net', 'Jonas');
INSERT INTO ZWAMESSAGE (Z_PK, ZISFROMME, ZCHATSESSION, ZMESSAGEDATE, ZTEXT) VALUES (1, 0, 1, 700000100, 'Moin');
)SQL");
        // Its backup date is a month after the phone's, so it sorts first in the newest-first
        // listing.
        locked.writeInfo("Old iPad", "00008110-BBBB", "16.0", "2026-12-01T09:00:00Z");
        locked.writeManifestPlist(true);
    }
};

TEST(BackupCommands, ListsBackupsNewestFirst) {
    Backups backups;
    const auto result = runCorvane({"backups", backups.root.string(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    const auto list = nlohmann::json::parse(result.stdoutString());
    ASSERT_EQ(list.size(), 2u);
    // Index 0 is the later backup; the version stored as "17.5" comes back prefixed with "iOS".
    EXPECT_EQ(list[0]["deviceName"], "Old iPad");
    EXPECT_EQ(list[0]["isEncrypted"], true);
    EXPECT_EQ(list[1]["deviceIdentifier"], "00008110-AAAA");
    EXPECT_EQ(list[1]["osVersion"], "iOS 17.5");

    const auto table = runCorvane({"backups", backups.root.string()});
    EXPECT_EQ(table.exitCode, 0);
    // The plain table keeps the same order, so the iPad's name appears earlier in the text.
    EXPECT_LT(table.stdoutString().find("Old iPad"), table.stdoutString().find("Ada’s iPhone"));
}

TEST(BackupCommands, ListsConversationsOfBothSources) {
    Backups backups;
    const auto result = runCorvane({"backups", "messages", backups.phone.path().string(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    const auto list = nlohmann::json::parse(result.stdoutString());
    ASSERT_EQ(list.size(), 2u);
    // Conversation ids are "ios-wa-" plus the contact JID and "ios-sms-" plus the chat identifier;
    // the title uses the WhatsApp partner name.
    EXPECT_EQ(list[0]["id"], "ios-wa-4915112345@s.whatsapp.net");
    EXPECT_EQ(list[0]["title"], "Jonas");
    EXPECT_EQ(list[1]["id"], "ios-sms-+15550001");
    EXPECT_EQ(list[1]["messageCount"], 2);

    const auto encrypted = runCorvane({"backups", "messages", backups.locked.path().string()});
    // An encrypted backup's messages cannot be read: status 1 and a reason naming encryption.
    EXPECT_EQ(encrypted.exitCode, 1);
    EXPECT_NE(encrypted.stderrString().find("encrypted"), std::string::npos) << encrypted.stderrString();
}

TEST(BackupCommands, ExportsCSVAndPDFWithTheFingerprint) {
    Backups backups;
    const fs::path csv = backups.temp.path() / "out/chat.csv";
    const auto csvRun = runCorvane({"backups", "export", backups.phone.path().string(), "ios-sms-+15550001", "--csv",
                                    csv.string()});
    ASSERT_EQ(csvRun.exitCode, 0) << csvRun.stderrString();
    // The expected file has a header, quoted fields except Direction, no trailing newline, the
    // two-line message kept in one quoted field, and an apostrophe before cells starting with '+'
    // or '='.
    EXPECT_EQ(files::readAll(csv),
              "Timestamp,Source,Sender,Direction,Message\n"
              "\"2023-03-08T20:26:40Z\",\"iMessage / SMS\",\"'+15550001\",Incoming,\"'=SUM(A1)\"\n"
              "\"2023-03-08T20:27:40Z\",\"iMessage / SMS\",\"Me\",Outgoing,\"Fine 👍\ntwo lines\"");

    const fs::path pdf = backups.temp.path() / "out/chat.pdf";
    const auto pdfRun = runCorvane({"backups", "export", backups.phone.path().string(), "ios-sms-+15550001", "--pdf",
                                    pdf.string(), "--device-label", "Ada"});
    ASSERT_EQ(pdfRun.exitCode, 0) << pdfRun.stderrString();
    const std::string out = pdfRun.stdoutString();
    const auto at = out.find("SHA-256 ");
    ASSERT_NE(at, std::string::npos) << out;
    // "SHA-256 " is 8 characters and the hex digest that follows is 64.
    const std::string fingerprint = out.substr(at + 8, 64);
    EXPECT_NE(csvRun.stdoutString().find(fingerprint), std::string::npos);  // same content, same fingerprint

    QuorProcessRequest text;
    // Needs pdftotext at this path to read the PDF back as UTF-8 text on standard output.
    text.executable = "/usr/bin/pdftotext";
    text.arguments = {"-enc", "UTF-8", pdf.string(), "-"};
    const std::string pdfText = QuorProcessRunner::run(text).stdoutString();
    // Only the first 24 hex digits are searched for; in the PDF the formula text appears without
    // the CSV apostrophe.
    EXPECT_NE(pdfText.find(fingerprint.substr(0, 24)), std::string::npos) << pdfText;
    EXPECT_NE(pdfText.find("=SUM(A1)"), std::string::npos);

    const auto missing = runCorvane({"backups", "export", backups.phone.path().string(), "ios-sms-nobody", "--csv",
                                     csv.string()});
    // An unknown conversation id is a runtime failure with status 1, while giving neither --csv
    // nor --pdf is a usage error with status 2.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.stderrString(), "No conversation with the id ios-sms-nobody in this backup.\n");
    const auto neither = runCorvane({"backups", "export", backups.phone.path().string(), "ios-sms-+15550001"});
    EXPECT_EQ(neither.exitCode, 2);
}

TEST(BackupCommands, ExportReportsAsJSONAndDrawsPDFProgressOnATerminal) {
    Backups backups;
    const fs::path csv = backups.temp.path() / "chat.csv";
    const auto json = runCorvane({"backups", "export", backups.phone.path().string(), "ios-sms-+15550001", "--csv",
                                  csv.string(), "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.stderrString();
    const auto report = nlohmann::json::parse(json.stdoutString());
    EXPECT_EQ(report["path"], csv.string());
    // With --json the report gives the written path and the 64-digit hex fingerprint.
    EXPECT_EQ(report["sha256"].get<std::string>().size(), 64u);

    const fs::path pdf = backups.temp.path() / "chat.pdf";
    // Standard error is the pseudo-terminal here, so progress goes there while standard output is
    // captured separately as piped.
    const auto run = testing::runWithTerminal(
        {"backups", "export", backups.phone.path().string(), "ios-sms-+15550001", "--pdf", pdf.string()},
        testing::TerminalStream::error);
    EXPECT_EQ(run.status, 0) << run.terminal;
    // Progress redraws its line with a carriage return and ends at 100%.
    EXPECT_NE(run.terminal.find("\r100%"), std::string::npos) << run.terminal;
    // The PDF of the same conversation prints the same fingerprint as the CSV report above.
    EXPECT_EQ(run.piped, "Wrote " + pdf.string() + "\nSHA-256 " + report["sha256"].get<std::string>() + "\n");
}

TEST(BackupCommands, ExportSaysOnceWhenCharactersCouldNotBeDrawn) {
    Backups backups;
    // Unassigned code points: no font has a glyph for them, in any of the three messages.
    testing::runSQL(backups.phone.locationOf(BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db")),
                    "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES"
                    " (3, 'c', 'a \u0378 b \u0379', 1, 700000120, 0), (4, 'd', '\u0378', 0, 700000180, 1);"
                    "INSERT INTO chat_message_join VALUES (1, 3, 0), (1, 4, 0);");
    const fs::path pdf = backups.temp.path() / "chat.pdf";
    const auto run = runCorvane({"backups", "export", backups.phone.path().string(), "ios-sms-+15550001", "--pdf",
                                 pdf.string(), "--device-label", "Ada"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrString();
    EXPECT_EQ(run.stderrString(),
              "3 characters could not be drawn: no installed font has them, so they show as boxes in the PDF.\n");
    // The undrawable characters are only a warning: the PDF is still written and reported.
    EXPECT_TRUE(run.stdoutString().starts_with("Wrote " + pdf.string() + "\nSHA-256 ")) << run.stdoutString();
}

TEST(BackupCommands, ADamagedMessagesDatabaseIsCalledDamaged) {
    Backups backups;
    // 8192 bytes of 'z' replace sms.db, so it no longer opens as an SQLite database.
    testing::writeFile(backups.phone.locationOf(BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db")),
                       std::string(8192, 'z'));
    const auto export_ = runCorvane({"backups", "export", backups.phone.path().string(), "ios-sms-+15550001", "--csv",
                                     (backups.temp.path() / "chat.csv").string()});
    EXPECT_EQ(export_.exitCode, 1);
    EXPECT_EQ(export_.stderrString(), "'sms.db' in this backup is damaged.\n");
    // The listing still shows the WhatsApp conversation and names the damaged database.
    const auto list = runCorvane({"backups", "messages", backups.phone.path().string(), "--json"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.stderrString(), "'sms.db' in this backup is damaged.\n");
    // Only the WhatsApp conversation remains listed, while status stays 0.
    EXPECT_EQ(nlohmann::json::parse(list.stdoutString()).size(), 1u);
}

}  // namespace
}  // namespace corvane
