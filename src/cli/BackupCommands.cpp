// The iPhone backup commands: `corvane backups [ROOT...]` lists backups,
// `corvane backups messages BACKUP` their conversations, and
// `corvane backups export BACKUP THREAD_ID` writes one as CSV or PDF and prints
// its fingerprint. Backups are only read, never written. An encrypted backup
// is unlocked with its password (from --password-file, CORVANE_BACKUP_PASSWORD
// or a prompt on the terminal, never an argument); its decrypted databases
// stay in memory. Errors print one line and exit with status 1.

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "cli/ProgressLine.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/MobileTranscriptExporter.hpp"
#include "mobile/iOSBackupKeys.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

// A conversation's text on one table line: line breaks as spaces, at most `limit` bytes, never a split
// character, other control characters escaped.
std::string cell(std::string_view text, std::size_t limit) {
    std::string line;
    for (const char c : text) line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    if (line.size() <= limit) return text::escapeControlCharacters(line);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return text::escapeControlCharacters(line.substr(0, cut)) + "…";
}

nlohmann::json threadJSON(const MobileMessageThread& thread) {
    return {{"id", thread.id},
            {"source", rawValue(thread.source)},
            {"title", thread.title},
            {"messageCount", thread.messageCount},
            {"lastTimestamp", isodate::format(thread.lastTimestamp)},
            {"previewText", thread.previewText}};
}

// The password read from the terminal with echo off; nothing when standard input is no terminal.
std::optional<std::string> promptForPassword() {
    if (!isTerminal(STDIN_FILENO)) return std::nullopt;
    std::cerr << quorText("Backup password: ", "Yedek parolası: ") << std::flush;
    termios saved{};
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string password;
    std::getline(std::cin, password);
    if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
    return password;
}

// The password of an encrypted backup: the file's first line, the environment, or the prompt.
std::string backupPassword(const std::string& passwordFile) {
    if (!passwordFile.empty()) {
        auto bytes = files::readAll(passwordFile);
        if (!bytes)
            throw CommandLineError::failure("cannot read the password file " + passwordFile,
                                            passwordFile + " parola dosyası okunamıyor");
        std::string password = bytes->substr(0, bytes->find_first_of("\r\n"));
        return password;
    }
    if (auto password = environmentValue("CORVANE_BACKUP_PASSWORD")) return *password;
    if (auto password = promptForPassword()) return *password;
    const auto encrypted = MobileCoreError::backupEncrypted();
    throw MobileCoreError::commandFailed(
        encrypted.errorDescription(QuorLanguage::en) +
            " To read it, give its password with --password-file FILE or CORVANE_BACKUP_PASSWORD, or run the "
            "command on a terminal to be asked for it.",
        encrypted.errorDescription(QuorLanguage::tr) +
            " Okumak için parolasını --password-file DOSYA ya da CORVANE_BACKUP_PASSWORD ile verin veya komutu bir "
            "terminalde çalıştırıp parolayı girin.");
}

// The reader for a backup: an encrypted one is unlocked first, with progress on a
// terminal and Ctrl-C as a stop (then the exit status is returned instead).
std::variant<iOSBackupSQLiteReader, int> openBackup(const fs::path& backup, const std::string& passwordFile) {
    if (!iOSBackupSQLiteReader::isEncrypted(backup)) return iOSBackupSQLiteReader();
    std::string password = backupPassword(passwordFile);
    std::shared_ptr<const iOSBackupKeys> keys;
    const int status = runWithProgress(std::nullopt, stoppedText(), [&](const auto& handler, auto token) {
        keys = std::make_shared<const iOSBackupKeys>(iOSBackupKeys::unlock(backup, password, [&](int percent) {
            if (handler) handler(std::to_string(percent) + "%\n");
            return !token->isCancelled();
        }));
    });
    std::fill(password.begin(), password.end(), '\0');
    if (status != 0) return status;
    return iOSBackupSQLiteReader(std::move(keys));
}

// The threads of both sources, newest first. A source that cannot be read is named on
// standard error, except a WhatsApp database the backup does not hold (most phones
// have none), which only `verbose` names; only when neither can be read does the command fail.
std::vector<MobileMessageThread> readAllThreads(const iOSBackupSQLiteReader& reader, const fs::path& backup,
                                                bool verbose) {
    std::vector<MobileMessageThread> threads;
    std::vector<MobileCoreError> errors;
    for (const auto& read : {std::function([&] { return reader.readIMessageAndSMSThreads(backup); }),
                             std::function([&] { return reader.readWhatsAppThreads(backup); })}) {
        try {
            auto part = read();
            threads.insert(threads.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        } catch (const MobileCoreError& error) {
            if (error.kind() == MobileCoreError::Kind::backupEncrypted) throw;
            errors.push_back(error);
        }
    }
    if (errors.size() == 2) throw errors.front();
    for (const auto& error : errors)
        if (verbose || error != MobileCoreError::databaseMissing("ChatStorage.sqlite"))
            std::cerr << error.errorDescription() << "\n";
    std::stable_sort(threads.begin(), threads.end(), [](const MobileMessageThread& a, const MobileMessageThread& b) {
        return a.lastTimestamp > b.lastTimestamp;
    });
    return threads;
}

// Only the conversation's own messages are read, not every thread of the backup.
MobileMessageThread findThread(const iOSBackupSQLiteReader& reader, const fs::path& backup,
                               const std::string& threadID) {
    if (auto thread = reader.readThread(backup, threadID)) return std::move(*thread);
    throw MobileCoreError::commandFailed("No conversation with the id " + threadID + " in this backup.",
                                         "Bu yedekte " + threadID + " kimlikli bir konuşma yok.");
}

// `corvane backups [ROOT...]`: a table, or the JSON records.
int listBackups(const std::vector<std::string>& rootTexts, bool json) {
    std::vector<fs::path> roots(rootTexts.begin(), rootTexts.end());
    if (roots.empty()) roots.push_back(iOSBackupSQLiteReader::defaultAppleBackupRoot());
    const auto snapshots = iOSBackupSQLiteReader().discoverBackups(roots);
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& snapshot : snapshots) list.push_back(snapshot.toJSON());
        printJSON(list);
        return 0;
    }
    if (snapshots.empty()) {
        std::cout << quorText("No iPhone backups found.", "iPhone yedeği bulunamadı.") << "\n";
        return 0;
    }
    for (const auto& s : snapshots) {
        // Names come from the backup's own files: their control characters are escaped.
        std::cout << isodate::format(s.createdAt) << "  " << text::escapeControlCharacters(s.deviceName) << "  "
                  << text::escapeControlCharacters(s.osVersion) << "  " << s.sizeBytes << " B"
                  << (s.isEncrypted ? quorText("  encrypted", "  şifreli") : "") << "\n    "
                  << text::escapeControlCharacters(s.backupDirectoryPath) << "\n";
    }
    return 0;
}

void addPasswordFileOption(CLI::App* command, std::string& passwordFile) {
    command->add_option("--password-file", passwordFile,
                        "Read an encrypted backup's password from the first line of this file (or set "
                        "CORVANE_BACKUP_PASSWORD; on a terminal the command asks)");
}

}  // namespace

void registerBackupCommands(CLI::App& app, int& exitStatus) {
    struct Arguments {
        std::vector<std::string> roots;
        std::string backup, threadID, csv, pdf, deviceLabel, passwordFile;
        bool json = false, verbose = false;
    };
    auto a = std::make_shared<Arguments>();

    auto* backups = app.add_subcommand(
        "backups", "List the iPhone backups in folders (default: " +
                       std::string(iOSBackupSQLiteReader::defaultAppleBackupRootText) +
                       ", where `corvane mobile backup` writes), newest first");
    backups->add_option("roots", a->roots, "Folders that are backups or hold backups");
    backups->add_flag("--json", a->json, "Print a JSON array of the backup records");
    setExamples(backups, {"corvane backups", "corvane backups /media/disk/iPhone --json"});
    // CLI11 runs this after a subcommand's callback too: only a bare `backups` lists.
    backups->callback([&exitStatus, a, backups] {
        if (backups->get_subcommands().empty()) exitStatus = reportingErrors([a] { return listBackups(a->roots, a->json); });
    });

    auto* messages = backups->add_subcommand("messages", "List the Messages and WhatsApp conversations of a backup");
    messages->add_option("backup", a->backup, "The backup folder")->required();
    messages->add_flag("--json", a->json, "Print a JSON array of the conversations");
    addPasswordFileOption(messages, a->passwordFile);
    messages->add_flag("--verbose", a->verbose, "Also say when the backup holds no WhatsApp database");
    setExamples(messages, {"corvane backups messages ~/backups/00008110-001A2B3C4D5E6F70",
                           "corvane backups messages BACKUP --password-file ~/.backup-password"});
    bindCommand(messages, exitStatus, [a] {
        const auto opened = openBackup(a->backup, a->passwordFile);
        if (const int* status = std::get_if<int>(&opened)) return *status;
        const auto threads = readAllThreads(std::get<iOSBackupSQLiteReader>(opened), a->backup, a->verbose);
        if (a->json) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& thread : threads) list.push_back(threadJSON(thread));
            printJSON(list);
            return 0;
        }
        for (const auto& thread : threads) {
            std::cout << text::escapeControlCharacters(thread.id) << "  " << rawValue(thread.source) << "  " << thread.messageCount << "  "
                      << isodate::format(thread.lastTimestamp) << "  " << cell(thread.title, 40) << "\n    "
                      << cell(thread.previewText, 70) << "\n";
        }
        return 0;
    });

    auto* exportCommand =
        backups->add_subcommand("export", "Write one conversation of a backup as CSV or PDF and print its fingerprint");
    exportCommand->add_option("backup", a->backup, "The backup folder")->required();
    exportCommand->add_option("thread", a->threadID, "The conversation's id, as `backups messages` lists it")
        ->required();
    auto* csv = exportCommand->add_option("--csv", a->csv, "Write a CSV file");
    auto* pdf = exportCommand->add_option("--pdf", a->pdf, "Write a PDF file");
    exportCommand->add_option("--device-label", a->deviceLabel,
                              "The device named on the PDF (default: the backup's device name)");
    csv->excludes(pdf);
    pdf->excludes(csv);
    exportCommand->add_flag("--json", a->json, "Print {\"path\", \"sha256\"} as JSON");
    addPasswordFileOption(exportCommand, a->passwordFile);
    setExamples(exportCommand, {"corvane backups export BACKUP ios-sms-12 --pdf thread.pdf",
                                "corvane backups export BACKUP ios-wa-3 --csv thread.csv --json"});
    bindCommand(exportCommand, exitStatus, [a] {
        // CLI11 counts the positionals as options too, so the choice is checked here.
        if (a->csv.empty() && a->pdf.empty())
            throw CommandLineError::usage("give --csv FILE or --pdf FILE", "--csv DOSYA ya da --pdf DOSYA verin");
        const auto opened = openBackup(a->backup, a->passwordFile);
        if (const int* status = std::get_if<int>(&opened)) return *status;
        const auto thread = findThread(std::get<iOSBackupSQLiteReader>(opened), a->backup, a->threadID);
        const auto report = [&](const std::string& path, const std::string& fingerprint) {
            if (a->json) {
                printJSON({{"path", path}, {"sha256", fingerprint}});
                return;
            }
            std::cout << quorText("Wrote ", "Yazıldı: ") << path << "\n";
            std::cout << "SHA-256 " << fingerprint << "\n";
        };
        if (!a->csv.empty()) {
            MobileTranscriptExporter::exportThreadToCSV(thread, a->csv);
            report(a->csv, MobileTranscriptExporter::fingerprint(thread));
            return 0;
        }
        std::string label = a->deviceLabel;
        if (label.empty()) {
            const auto snapshot = iOSBackupSQLiteReader().inspectBackupDirectory(a->backup);
            label = snapshot ? snapshot->deviceName : fs::path(a->backup).filename().string();
        }
        MobileTranscriptExporter::PDFExport pdf;
        {
            ProgressLine progress;
            pdf = MobileTranscriptExporter::exportThreadToPDF(thread, label, a->pdf, progress.handler());
        }
        // Said once for the whole file, not per character.
        if (const auto notice = MobileTranscriptExporter::undrawnNotice(pdf.undrawnCharacters, QuorLanguage::current());
            !notice.empty())
            std::cerr << notice << "\n";
        report(a->pdf, pdf.fingerprint);
        return 0;
    });
}

}  // namespace corvane::cli
