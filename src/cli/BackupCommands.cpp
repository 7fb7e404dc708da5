// The iPhone backup commands: `corvane backups [ROOT...]` lists backups,
// `corvane backups messages BACKUP` their conversations, and
// `corvane backups export BACKUP THREAD_ID` writes one as CSV or PDF and prints
// its fingerprint. Backups are only read, never written. Errors print one line
// and exit with status 1.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "cli/ProgressLine.hpp"
#include "kit/localization/QuorText.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/MobileTranscriptExporter.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

// A conversation's text on one table line: line breaks as spaces, at most `limit` bytes, never a split character.
std::string cell(std::string_view text, std::size_t limit) {
    std::string line;
    for (const char c : text) line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    if (line.size() <= limit) return line;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return line.substr(0, cut) + "…";
}

nlohmann::json threadJSON(const MobileMessageThread& thread) {
    return {{"id", thread.id},
            {"source", rawValue(thread.source)},
            {"title", thread.title},
            {"messageCount", thread.messageCount},
            {"lastTimestamp", isodate::format(thread.lastTimestamp)},
            {"previewText", thread.previewText}};
}

// The threads of both sources, newest first. A source the backup lacks is named on
// standard error; only when neither can be read does the command fail.
std::vector<MobileMessageThread> readAllThreads(const fs::path& backup) {
    const iOSBackupSQLiteReader reader;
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
    for (const auto& error : errors) std::cerr << error.errorDescription() << "\n";
    std::stable_sort(threads.begin(), threads.end(), [](const MobileMessageThread& a, const MobileMessageThread& b) {
        return a.lastTimestamp > b.lastTimestamp;
    });
    return threads;
}

MobileMessageThread findThread(const fs::path& backup, const std::string& threadID) {
    const iOSBackupSQLiteReader reader;
    const auto threads = threadID.starts_with("ios-wa-") ? reader.readWhatsAppThreads(backup)
                                                         : reader.readIMessageAndSMSThreads(backup);
    for (const auto& thread : threads)
        if (thread.id == threadID) return thread;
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
        std::cout << isodate::format(s.createdAt) << "  " << s.deviceName << "  " << s.osVersion << "  " << s.sizeBytes
                  << " B" << (s.isEncrypted ? quorText("  encrypted", "  şifreli") : "") << "\n    "
                  << s.backupDirectoryPath << "\n";
    }
    return 0;
}

}  // namespace

void registerBackupCommands(CLI::App& app, int& exitStatus) {
    struct Arguments {
        std::vector<std::string> roots;
        std::string backup, threadID, csv, pdf, deviceLabel;
        bool json = false;
    };
    auto a = std::make_shared<Arguments>();

    auto* backups = app.add_subcommand(
        "backups", "List the iPhone backups in folders (default: Corvane's own backup folder), newest first");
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
    setExamples(messages, {"corvane backups messages ~/backups/00008110-001A2B3C4D5E6F70"});
    bindCommand(messages, exitStatus, [a] {
        const auto threads = readAllThreads(a->backup);
        if (a->json) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& thread : threads) list.push_back(threadJSON(thread));
            printJSON(list);
            return 0;
        }
        for (const auto& thread : threads) {
            std::cout << thread.id << "  " << rawValue(thread.source) << "  " << thread.messageCount << "  "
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
    setExamples(exportCommand, {"corvane backups export BACKUP ios-sms-12 --pdf thread.pdf",
                                "corvane backups export BACKUP ios-wa-3 --csv thread.csv --json"});
    bindCommand(exportCommand, exitStatus, [a] {
        // CLI11 counts the positionals as options too, so the choice is checked here.
        if (a->csv.empty() && a->pdf.empty())
            throw CommandLineError::usage("give --csv FILE or --pdf FILE", "--csv DOSYA ya da --pdf DOSYA verin");
        const auto thread = findThread(a->backup, a->threadID);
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
        std::string fingerprint;
        {
            ProgressLine progress;
            fingerprint = MobileTranscriptExporter::exportThreadToPDF(thread, label, a->pdf, progress.handler());
        }
        report(a->pdf, fingerprint);
        return 0;
    });
}

}  // namespace corvane::cli
