/*
 * Runs the command-line program as a child process against a sealed, encrypted iOS backup fixture
 * to check how the backup password reaches it. The password may come from a file or from an
 * environment variable, and never from an argument. A wrong or missing password gives a localized
 * error and exit code 1 and writes no file, and Ctrl-C during a long unlock stops with status 130.
 * `LockedBackup` creates the temporary backup and password file and runs the program with a fixed
 * environment. Each test is skipped when the build has no command-line program.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/CommandLineHarness.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/iOSBackupFixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::EncryptedBackupFolder;

// The sanitizer build of the core has no command line to run.
#ifdef CORVANE_CLI_PATH
constexpr bool kCommandLineBuilt = true;
#else
// The tests check this flag at run time with `GTEST_SKIP`, so they still compile when the command
// line is not built.
constexpr bool kCommandLineBuilt = false;
#endif

// An encrypted backup with one Messages conversation and the password in a file.
struct LockedBackup {
    // Must be declared before `backup` and `passwordFile`, because members are initialized in
    // declaration order and both of those are built from `temp.path()`.
    testing::TempDir temp;
    EncryptedBackupFolder backup;
    fs::path passwordFile = temp.path() / "password.txt";

    explicit LockedBackup(EncryptedBackupFolder::Options options = {})
        : backup(temp.path() / "backup", temp.path() / "staging", std::move(options)) {
        // Adds one incoming message in one chat to the backup's Messages database. The list and
        // export tests search for its text.
        backup.addSMS(R"SQL(
INSERT INTO handle (ROWID, id) VALUES (1, '+15550001');
INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'c1', '+15550001');
INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES (1, 'a', 'Locked hello', 1, 700000000, 0);
INSERT INTO chat_message_join VALUES (1, 1, 0);
)SQL");
        // Sealing encrypts the backup; the Ctrl-C test seals it again after changing the keybag.
        backup.seal();
        // The trailing newline in the file must not become part of the password, because the tests
        // accept it as `correct horse`.
        testing::writeFile(passwordFile, "correct horse\n");
    }

    // Every call sets all four variables, so the result does not depend on the environment of the
    // test process. An empty `password` leaves the program without any password.
    QuorProcessResult corvane(std::vector<std::string> arguments, const std::string& password = "",
                              const std::string& language = "en") const {
        QuorProcessRequest request;
        request.executable = testing::corvaneProgram();
        request.arguments = std::move(arguments);
        // Empty counts as unset, so a password of the test's own environment never leaks in; a private
        // configuration folder, so that no stored language preference wins over LANGUAGE.
        request.environment = std::map<std::string, std::string>{{"CORVANE_BACKUP_PASSWORD", password},
                                                                 {"LANGUAGE", language},
                                                                 {"LC_ALL", "C.UTF-8"},
                                                                 {"XDG_CONFIG_HOME", (temp.path() / "config").string()}};
        // Runs the program to completion and returns its exit code and captured output; the tests
        // inspect these.
        return QuorProcessRunner::run(request);
    }
};

// The same expectations are checked for both sources of the password: the `--password-file` option
// and the environment variable.
TEST(BackupPasswordCommandLine, ListsAndExportsWithThePasswordFromAFileOrTheEnvironment) {
    if (!kCommandLineBuilt) GTEST_SKIP() << "built without the command line";
    LockedBackup locked;
    const std::string folder = locked.backup.path().string();
    for (const auto& result :
         {locked.corvane({"backups", "messages", folder, "--json", "--password-file", locked.passwordFile.string()}),
          locked.corvane({"backups", "messages", folder, "--json"}, "correct horse")}) {
        ASSERT_EQ(result.exitCode, 0) << result.stderrString();
        const auto list = nlohmann::json::parse(result.stdoutString());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["id"], "ios-sms-+15550001");
        EXPECT_EQ(list[0]["previewText"], "Locked hello");
        // The backup holds no WhatsApp database: nothing to say unless asked.
        EXPECT_EQ(result.stderrString(), "");
    }
    // Only `--verbose` makes the program report the WhatsApp database it could not find, named
    // here by its file name.
    const auto verbose = locked.corvane({"backups", "messages", folder, "--verbose"}, "correct horse");
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_NE(verbose.stderrString().find("ChatStorage.sqlite"), std::string::npos) << verbose.stderrString();
    const fs::path csv = locked.temp.path() / "chat.csv";
    const auto exported = locked.corvane({"backups", "export", folder, "ios-sms-+15550001", "--csv", csv.string()},
                                         "correct horse");
    ASSERT_EQ(exported.exitCode, 0) << exported.stderrString();
    // A failed read gives an empty string, so the test fails on `find` instead of throwing.
    EXPECT_NE(files::readAll(csv).value_or("").find("Locked hello"), std::string::npos);
}

// For each language, the program must exit with 1, print the translated wrong-password message,
// and leave no CSV behind.
TEST(BackupPasswordCommandLine, WrongOrMissingPasswordFailsAndWritesNothing) {
    if (!kCommandLineBuilt) GTEST_SKIP() << "built without the command line";
    LockedBackup locked;
    const std::string folder = locked.backup.path().string();
    const fs::path csv = locked.temp.path() / "chat.csv";
    const std::pair<const char*, const char*> languages[] = {{"en", "The backup password is not correct."},
                                                             {"tr", "Yedek parolası doğru değil."},
                                                             {"de", "Das Backup-Passwort ist nicht korrekt."}};
    for (const auto& [language, text] : languages) {
        const auto result = locked.corvane({"backups", "export", folder, "ios-sms-+15550001", "--csv", csv.string()},
                                           "wrong horse", language);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.stderrString().find(text), std::string::npos) << result.stderrString();
        EXPECT_FALSE(fs::exists(csv));
    }
    // No password and no terminal to ask on: the encrypted text and how to give one.
    const auto missing = locked.corvane({"backups", "messages", folder});
    // When no password is given and there is no terminal to prompt on, the error mentions that the
    // backup is encrypted and names `--password-file`.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.stderrString().find("encrypted"), std::string::npos) << missing.stderrString();
    EXPECT_NE(missing.stderrString().find("--password-file"), std::string::npos) << missing.stderrString();
    // A password never comes from an argument.
    EXPECT_EQ(locked.corvane({"backups", "messages", folder, "--password", "correct horse"}).exitCode, 2);
}

// The child runs with stderr on a pseudo-terminal so that it shows a percentage while unlocking.
TEST(BackupPasswordCommandLine, UnlockingShowsProgressOnATerminalAndStopsOnCtrlC) {
    if (!kCommandLineBuilt) GTEST_SKIP() << "built without the command line";
    // A keybag that asks for rounds enough to run for an hour: only Ctrl-C ends it in time.
    LockedBackup locked;
    std::string keybag = locked.backup.keybag();
    // Writes the 4,000,000,000 count over the four bytes right after the eight-byte marker, then
    // seals the backup again with the changed keybag.
    keybag.replace(keybag.find(std::string("DPIC\0\0\0\x04", 8)) + 8, 4, testing::crypt::number(4'000'000'000u));
    locked.backup.seal(keybag);
    ::setenv("CORVANE_BACKUP_PASSWORD", "correct horse", 1);
    // The password is placed in this process's environment only for this run, because
    // `runWithTerminal` takes no environment map. It is removed right after the run.
    const auto run = testing::runWithTerminal(
        {"backups", "messages", locked.backup.path().string()}, testing::TerminalStream::error,
        [](pid_t pid, const testing::TerminalRun& sofar) {
            // Returns false until a `%` has appeared on the terminal. It then sends SIGINT and
            // returns true to stop watching.
            if (sofar.terminal.find('%') == std::string::npos) return false;
            ::kill(pid, SIGINT);
            return true;
        });
    ::unsetenv("CORVANE_BACKUP_PASSWORD");
    // 130 is the usual 128 + SIGINT (2) status. The terminal must also say the unlock was stopped,
    // and the piped stream gets no output.
    EXPECT_EQ(run.status, 130) << run.terminal;
    EXPECT_NE(run.terminal.find("stopped"), std::string::npos) << run.terminal;
    EXPECT_EQ(run.piped, "");
}

}  // namespace
}  // namespace corvane
