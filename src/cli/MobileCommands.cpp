// The mobile core's commands: `corvane mobile devices`, `tools`, `ls`, `pull`,
// `push`, `apps`, `export-apk`, `sms`, `calls`, `snapshot` and `backup`, each
// one call of the mobile core's engines. Errors print one line and exit with
// status 1. CORVANE_TOOL_DIRS is searched for the tools first. Transfers and
// backups draw their progress on standard error when it is a terminal.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "cli/DeviceSelection.hpp"
#include "cli/InterruptCanceller.hpp"
#include "cli/ProgressLine.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"
#include "mobile/CorvaneMobileCoreBridge.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/MobileTranscriptExporter.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"

namespace corvane::cli {
namespace {

// The phone folders a snapshot copies when no --folder is given; one typed --folder replaces the
// whole list.
const std::vector<std::string> kDefaultSnapshotFolders{"/sdcard/DCIM",  "/sdcard/Pictures", "/sdcard/Movies",
                                                       "/sdcard/Music", "/sdcard/Download", "/sdcard/Documents"};

// Builds a new bridge from mobileToolOptions() on every call. Each command body starts from its
// own bridge rather than one shared between commands.
CorvaneMobileCoreBridge bridge() { return CorvaneMobileCoreBridge(mobileToolOptions()); }


// Any text that comes from a phone or its tools goes through this before it reaches the terminal.
std::string shown(std::string_view text) { return text::escapeControlCharacters(text); }

// Uses decimal gigabytes with one decimal place, so 64,000,000,000 bytes prints as "64.0 GB".
std::string gigabytes(std::int64_t bytes) {
    return text::formatFixed(static_cast<double>(bytes) / 1e9, 1) + " GB";
}

// The first row is the header and each device adds one row below it. An empty list prints the
// not-found message and no table.
void printDevices(const std::vector<UnifiedMobileDevice>& devices) {
    if (devices.empty()) {
        std::cout << quorText("No phones found.", "Telefon bulunamadı.") << "\n";
        return;
    }
    // The language is read once and passed to every quorText call below, so all headers and cells
    // use the same language.
    const QuorLanguage language = QuorLanguage::current();
    std::vector<std::vector<std::string>> rows{{quorText("Id", "Kimlik", language), quorText("Name", "Ad", language),
                                                quorText("Model", "Model", language),
                                                quorText("Version", "Sürüm", language),
                                                quorText("Connection", "Bağlantı", language),
                                                quorText("Battery", "Pil", language),
                                                quorText("Storage", "Depolama", language),
                                                quorText("Authorized", "Yetkili", language)}};
    for (const auto& d : devices) {
        // The battery shows "-" when no level is known. A known temperature is added after it, so
        // 87 percent and 31.5 degrees read "87% 31.5°C".
        std::string battery = d.batteryPercent ? std::to_string(*d.batteryPercent) + "%" : "-";
        if (d.batteryTemperatureC) battery += " " + text::formatFixed(*d.batteryTemperatureC, 1) + "\u00B0C";
        // Storage needs both the used and the total figure; if either is missing the cell is "-".
        const std::string storage = d.storageTotalBytes && d.storageUsedBytes
                                        ? gigabytes(*d.storageUsedBytes) + " / " + gigabytes(*d.storageTotalBytes)
                                        : "-";
        // What a phone reports about itself is shown with its control characters escaped.
        rows.push_back({shown(d.id), shown(d.displayName), shown(d.modelName), shown(d.osVersion),
                        std::string(badge(d.connection)), battery,
                        storage, d.isAuthorized ? quorText("yes", "evet", language) : quorText("no", "hayır", language)});
    }
    printTable(rows);
}

// Prints one row per tool, then a line that says whether the iPhone toolchain is complete.
void printTools(const MobileToolchainStatus& status) {
    const QuorLanguage language = QuorLanguage::current();
    // The pairs point into `status` rather than copying it, so the table is only valid while
    // `status` lives.
    const std::pair<const char*, const std::optional<std::string>*> tools[] = {
        {"adb", &status.adbPath},
        {"scrcpy", &status.scrcpyPath},
        {"idevice_id", &status.ideviceIdPath},
        {"ideviceinfo", &status.ideviceInfoPath},
        {"idevicebackup2", &status.ideviceBackup2Path},
        {"ideviceinstaller", &status.ideviceInstallerPath}};
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, path] : tools) {
        const std::string tool(name);
        // idevice_id, ideviceinfo and idevicebackup2 map to the libimobiledevice-utils package.
        // ideviceinstaller, adb and scrcpy are suggested under their own names.
        const std::string package = tool.starts_with("idevice") && tool != "ideviceinstaller"
                                        ? "libimobiledevice-utils"
                                        : tool;
        // A found tool shows its path. A missing one shows the apt command with the package chosen
        // above.
        rows.push_back({tool, *path ? **path
                                    : quorText("Missing · sudo apt install ", "Eksik · sudo apt install ", language) +
                                          package});
    }
    printTable(rows);
    std::cout << (status.hasFulliOSToolchain()
                      ? quorText("iPhone tools: complete", "iPhone araçları: tam", language)
                      : quorText("iPhone tools: incomplete", "iPhone araçları: eksik", language))
              << "\n";
}

// Each path key is always present. A missing tool is JSON null rather than an absent key, so
// readers can test for null.
nlohmann::json toolsJSON(const MobileToolchainStatus& status) {
    const auto path = [](const std::optional<std::string>& value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    return {{"adbPath", path(status.adbPath)},
            {"scrcpyPath", path(status.scrcpyPath)},
            {"ideviceIdPath", path(status.ideviceIdPath)},
            {"ideviceInfoPath", path(status.ideviceInfoPath)},
            {"ideviceBackup2Path", path(status.ideviceBackup2Path)},
            {"ideviceInstallerPath", path(status.ideviceInstallerPath)},
            {"hasFulliOSToolchain", status.hasFulliOSToolchain()}};
}

// The platform lists passed to PhoneArguments. kEither lets a command resolve the phone on either
// platform.
const std::vector<MobilePlatform> kAndroid{MobilePlatform::android}, kIPhone{MobilePlatform::ios},
    kEither{MobilePlatform::ios, MobilePlatform::android};

// A mobile command's device arguments with the platforms it works with.
class PhoneArguments {
public:
    // platforms_ is declared before arguments_, so it is already set when it is read to build the
    // default-device hint. A command whose only platform is iOS gets "the only phone". All others
    // get "$ANDROID_SERIAL, else the only phone".
    PhoneArguments(CLI::App* command, std::vector<MobilePlatform> platforms, std::vector<PositionalWord> words = {},
                   std::function<bool(const std::vector<std::string>&)> firstIsSerial = {})
        : platforms_(std::move(platforms)),
          arguments_(command, std::move(words), "Device id, adb serial or UDID", std::move(firstIsSerial),
                     (platforms_.size() == 1 && platforms_[0] == MobilePlatform::ios ? "" : "$ANDROID_SERIAL, else ") +
                         std::string("the only phone")) {}

    // Returns the typed positional words in the order given to the constructor, for example PATH
    // or REMOTE LOCAL.
    std::vector<std::string> words() const { return arguments_.words(); }
    // Resolves the phone only from the platforms this command was built with.
    PhoneReference phone() const { return arguments_.phone(platforms_); }

private:
    std::vector<MobilePlatform> platforms_;
    DeviceArguments arguments_;
};

// The path key is left out entirely when the package has no APK or container path.
nlohmann::json appJSON(const MobileAppPackage& app) {
    nlohmann::json json{{"id", app.id},
                        {"bundleOrPackageID", app.bundleOrPackageID},
                        {"displayName", app.displayName},
                        {"platform", rawValue(app.platform)}};
    if (app.apkOrContainerPath) json["apkOrContainerPath"] = *app.apkOrContainerPath;
    return json;
}

// With `json`, prints one array in which each thread carries all its messages. Otherwise it prints
// a "== title (count)" heading for each thread with its messages below.
void printThreads(const std::vector<MobileMessageThread>& threads, bool json) {
    if (json) {
        auto list = nlohmann::json::array();
        for (const auto& thread : threads) {
            auto messages = nlohmann::json::array();
            for (const auto& message : thread.messages) messages.push_back(message.toJSON());
            list.push_back({{"id", thread.id},
                            {"source", rawValue(thread.source)},
                            {"title", thread.title},
                            {"messageCount", thread.messageCount},
                            {"lastTimestamp", isodate::format(thread.lastTimestamp)},
                            {"previewText", thread.previewText},
                            {"messages", messages}});
        }
        printJSON(list);
        return;
    }
    const QuorLanguage language = QuorLanguage::current();
    for (const auto& thread : threads) {
        std::cout << "== " << shown(thread.title) << " (" << std::to_string(thread.messageCount) << ")\n";
        for (const auto& message : thread.messages) {
            // Messages the phone marks as the user's own are labelled "Me" in the interface
            // language. All others show their sender label, escaped.
            const std::string who = message.isFromMe ? quorText("Me", "Ben", language) : shown(message.senderLabel);
            const std::string lead = isodate::format(message.timestamp) + "  " + who + ": ";
            // Later lines of a body line up under its first; each line's control characters are escaped.
            const std::string indent = "\n" + std::string(text::characterCount(lead), ' ');
            std::string body;
            bool first = true;
            for (const auto line : text::split(message.body, '\n', false)) {
                if (!first) body += indent;
                first = false;
                body += shown(line);
            }
            std::cout << lead << body << "\n";
        }
    }
}

// `destination` is made absolute first, so the message after Ctrl-C names a full path.
int runBackup(const std::string& udid, const std::string& destination, bool json) {
    const std::filesystem::path root = std::filesystem::absolute(destination);
    std::filesystem::path folder;
    // `folder` is assigned inside the work lambda by reference. It is only read after a zero
    // status, because an interrupted run returns 130 before anything is printed.
    const int status = runWithProgress(
        std::nullopt,
        quorText("Backup stopped; what was written stays in ", "Yedekleme durduruldu; yazılanlar şurada kalır: ") +
            root.string(),
        [&](const auto& onOutput, auto token) {
            folder = bridge().iOSEngine().runExternalSSDBackup(udid, root, onOutput, std::move(token));
        });
    if (status != 0) return status;
    if (json)
        printJSON({{"path", folder.string()}});
    else
        std::cout << folder.string() << "\n";
    return 0;
}

}  // namespace

// Each subcommand binds one callback that runs only when that subcommand is chosen.
// require_subcommand(1) makes exactly one of them run per call.
void registerMobileCommands(CLI::App& app, int& exitStatus) {
    auto* mobile = app.add_subcommand("mobile", "Read Android phones and iPhones: devices, files, apps, messages, calls, "
                                                "snapshots and backups");
    mobile->require_subcommand(1);
    // One Arguments record backs the options of every subcommand; for example all the --json flags
    // bind to the same bool. This works because only one subcommand is parsed per run.
    struct Arguments {
        std::string package, exportThread, pdf;
        std::vector<std::string> folders;
        bool json = false;
    };
    // Held by shared_ptr because the callbacks capture it and run after this function has
    // returned.
    auto a = std::make_shared<Arguments>();
    // Returns a shared_ptr so each callback can keep its PhoneArguments alive. It also keeps the
    // positionals CLI11 bound to them alive.
    const auto device = [](CLI::App* command, const std::vector<MobilePlatform>& platforms,
                           std::vector<PositionalWord> words = {},
                           std::function<bool(const std::vector<std::string>&)> firstIsSerial = {}) {
        return std::make_shared<PhoneArguments>(command, platforms, std::move(words), std::move(firstIsSerial));
    };

    auto* devices = mobile->add_subcommand("devices", "List iPhones and Android phones with battery, storage and version");
    devices->add_flag("--json", a->json, "Print a JSON array of the device records");
    setExamples(devices, {"corvane mobile devices", "corvane mobile devices --json"});
    bindCommand(devices, exitStatus, [a] {
        const auto list = bridge().discoverAllUnifiedMobileDevices();
        if (a->json) {
            auto json = nlohmann::json::array();
            for (const auto& device : list) json.push_back(device.toJSON());
            printJSON(json);
        } else {
            printDevices(list);
        }
        return 0;
    });

    auto* tools = mobile->add_subcommand("tools", "Show where adb, scrcpy and the libimobiledevice tools are");
    tools->add_flag("--json", a->json, "Print a JSON object of the tool paths");
    setExamples(tools, {"corvane mobile tools"});
    bindCommand(tools, exitStatus, [a] {
        const auto status = bridge().probeUnifiedToolchain();
        if (a->json)
            printJSON(toolsJSON(status));
        else
            printTools(status);
        return 0;
    });

    auto* ls = mobile->add_subcommand("ls", "List a folder on an Android phone");
    // The PATH word is required here, so words()[0] below always holds the folder.
    const auto lsDevice = device(ls, kAndroid, {{"PATH", "Folder on the phone"}});
    ls->add_flag("--json", a->json, "Print a JSON array of the entries");
    setExamples(ls, {"corvane mobile ls /sdcard/DCIM", "corvane mobile ls -s R5CW30ABCDE /sdcard/Download --json"});
    bindCommand(ls, exitStatus, [a, lsDevice] {
        const auto path = lsDevice->words()[0];
        // The phone is resolved only when the command runs, not at registration.
        const auto entries = bridge().androidEngine().listDirectory(lsDevice->phone().identifier, path);
        if (a->json) {
            auto json = nlohmann::json::array();
            for (const auto& entry : entries)
                json.push_back({{"name", entry.name},
                                {"remotePath", entry.remotePath},
                                {"isDirectory", entry.isDirectory},
                                {"sizeBytes", entry.sizeBytes},
                                {"modifiedText", entry.modifiedText}});
            printJSON(json);
            return 0;
        }
        for (const auto& entry : entries)
            std::cout << shown(entry.modifiedText) << "  " << std::to_string(entry.sizeBytes) << "  " << shown(entry.name)
                      << (entry.isDirectory ? "/" : "") << "\n";
        return 0;
    });

    auto* pull = mobile->add_subcommand("pull", "Copy a file or folder from an Android phone; nothing is replaced");
    // words[0] is the phone path and words[1] the local target; the engine decides the final file
    // name.
    const auto pullDevice = device(pull, kAndroid, {{"REMOTE", "Path on the phone"}, {"LOCAL", "Local file name or existing folder"}});
    pull->add_flag("--json", a->json, "Print {\"path\"} as JSON");
    setExamples(pull, {"corvane mobile pull /sdcard/DCIM/Camera .", "corvane mobile pull -s R5CW30ABCDE /sdcard/Download/a.pdf a.pdf"});
    bindCommand(pull, exitStatus, [a, pullDevice] {
        const auto words = pullDevice->words();
        const auto serial = pullDevice->phone().identifier;
        std::filesystem::path pulled;
        // No total size is passed because the remote size is not known here, so the progress line
        // shows percent without bytes or rate.
        const int status = runWithProgress(std::nullopt, stoppedText(),
                                        [&](const auto& onOutput, auto token) {
                                            pulled = bridge().androidEngine().pullFile(serial, words[0], words[1],
                                                                                       onOutput, std::move(token));
                                        });
        // A non-zero status here can only be 130 after Ctrl-C, because tool errors are thrown
        // rather than returned.
        if (status != 0) return status;
        if (a->json)
            printJSON({{"path", pulled.string()}});
        else
            std::cout << pulled.string() << "\n";
        return 0;
    });

    auto* push = mobile->add_subcommand("push", "Copy a file into a folder on an Android phone");
    const auto pushDevice = device(push, kAndroid, {{"LOCAL", "Local file"}, {"REMOTE_DIR", "Folder on the phone"}});
    setExamples(push, {"corvane mobile push song.mp3 /sdcard/Music/"});
    bindCommand(push, exitStatus, [pushDevice] {
        const auto words = pushDevice->words();
        const auto serial = pushDevice->phone().identifier;
        // The local file's size is the total, so the line can show bytes and rate. If the size
        // cannot be read it falls back to percent only. The status from runWithProgress is
        // returned as it is: 0 or 130.
        return runWithProgress(fileSizeOf(words[0]),
                            stoppedText(), [&](const auto& onOutput, auto token) {
                                bridge().androidEngine().pushFile(serial, words[0], words[1], onOutput, std::move(token));
                            });
    });

    auto* apps = mobile->add_subcommand("apps", "List the apps the user installed (Android or iOS by the id)");
    const auto appsDevice = device(apps, kEither);
    apps->add_flag("--json", a->json, "Print a JSON array of the apps");
    setExamples(apps, {"corvane mobile apps", "corvane mobile apps -s ios-00008110-001A2B3C4D5E6F70 --json"});
    bindCommand(apps, exitStatus, [a, appsDevice] {
        const auto target = appsDevice->phone();
        const auto core = bridge();
        // The engine is chosen from the platform of the resolved phone, not from what was typed.
        const auto list = target.platform == MobilePlatform::ios
                              ? core.iOSEngine().listInstallediOSApps(target.identifier)
                              : core.androidEngine().listThirdPartyApps(target.identifier);
        if (a->json) {
            auto json = nlohmann::json::array();
            for (const auto& app : list) json.push_back(appJSON(app));
            printJSON(json);
        } else {
            std::vector<std::vector<std::string>> rows;
            for (const auto& app : list) rows.push_back({shown(app.bundleOrPackageID), shown(app.displayName)});
            printTable(rows);
        }
        return 0;
    });

    auto* exportAPK = mobile->add_subcommand("export-apk", "Copy an installed app's APK from an Android phone");
    const auto exportDevice = device(exportAPK, kAndroid, {{"PACKAGE", "Package name"}, {"DIR", "Local folder"}});
    exportAPK->add_flag("--json", a->json, "Print {\"path\"} as JSON");
    setExamples(exportAPK, {"corvane mobile export-apk org.example.app ~/apks"});
    bindCommand(exportAPK, exitStatus, [a, exportDevice] {
        const auto words = exportDevice->words();
        const auto core = bridge();
        const auto serial = exportDevice->phone().identifier;
        // The fallback record uses the typed word as both id and package id. It is replaced by the
        // phone's own record when a listed third-party app has exactly that package id.
        MobileAppPackage package(words[0], words[0], std::nullopt, MobilePlatform::android);
        // A name that is no package name is refused before adb runs.
        if (AndroidDeviceEngine::isValidPackageName(words[0]))
            for (const auto& app : core.androidEngine().listThirdPartyApps(serial))
                if (app.bundleOrPackageID == words[0]) package = app;
        // `package` is passed on even when no listed app matched, for example for a package the
        // user did not install.
        const auto path = core.androidEngine().exportAPK(serial, package, words[1]);
        if (a->json)
            printJSON({{"path", path.string()}});
        else
            std::cout << path.string() << "\n";
        return 0;
    });

    auto* sms = mobile->add_subcommand("sms", "Print an Android phone's SMS threads, newest first");
    const auto smsDevice = device(sms, kAndroid);
    sms->add_flag("--json", a->json, "Print a JSON array of the threads");
    auto* exportThread = sms->add_option("--export", a->exportThread, "Write the thread with this id to --pdf");
    // needs() makes --export without --pdf a parse error. --pdf alone is accepted and ignored,
    // because the export branch runs only when --export is set.
    exportThread->needs(sms->add_option("--pdf", a->pdf, "The PDF file to write, with the thread's fingerprint"));
    setExamples(sms, {"corvane mobile sms", "corvane mobile sms --export 12 --pdf thread.pdf"});
    bindCommand(sms, exitStatus, [a, smsDevice] {
        const std::string serial = smsDevice->phone().identifier;
        const auto threads = bridge().androidEngine().readSMSThreads(serial);
        // Without --export the command only prints the threads, and --json applies to that
        // listing.
        if (a->exportThread.empty()) {
            printThreads(threads, a->json);
            return 0;
        }
        // Thread ids are matched exactly as strings, so "12" and "012" are different ids.
        const auto thread = std::find_if(threads.begin(), threads.end(),
                                         [&](const MobileMessageThread& t) { return t.id == a->exportThread; });
        if (thread == threads.end()) {
            throw MobileCoreError::commandFailed("No SMS thread with the id " + a->exportThread + " on this phone.",
                                                 "Bu telefonda " + a->exportThread + " kimlikli bir SMS konuşması yok.");
        }
        const auto pdf = MobileTranscriptExporter::exportThreadToPDF(*thread, serial, a->pdf);
        // The notice about characters the PDF could not draw goes to standard error, so the JSON
        // or the path on standard output stays parseable.
        if (const auto notice = MobileTranscriptExporter::undrawnNotice(pdf.undrawnCharacters, QuorLanguage::current());
            !notice.empty())
            std::cerr << notice << "\n";
        if (a->json) {
            printJSON({{"path", a->pdf}, {"sha256", pdf.fingerprint}});
            return 0;
        }
        std::cout << quorText("Wrote ", "Yazıldı: ") << a->pdf << "\nSHA-256 " << pdf.fingerprint << "\n";
        return 0;
    });

    auto* calls = mobile->add_subcommand("calls", "Print an Android phone's call log, newest first");
    const auto callsDevice = device(calls, kAndroid);
    calls->add_flag("--json", a->json, "Print a JSON array of the calls");
    setExamples(calls, {"corvane mobile calls", "corvane mobile calls --json"});
    bindCommand(calls, exitStatus, [a, callsDevice] {
        const auto list = bridge().androidEngine().readCallLog(callsDevice->phone().identifier);
        if (a->json) {
            auto json = nlohmann::json::array();
            for (const auto& call : list) json.push_back(call.toJSON());
            printJSON(json);
        } else {
            const QuorLanguage language = QuorLanguage::current();
            std::vector<std::vector<std::string>> rows;
            for (const auto& call : list) {
                // Only the exact strings "Outgoing" and "Missed" are mapped. Any other direction,
                // including an empty one, is shown as Incoming.
                const std::string direction = call.direction == "Outgoing" ? quorText("Outgoing", "Giden", language)
                                              : call.direction == "Missed" ? quorText("Missed", "Cevapsız", language)
                                                                           : quorText("Incoming", "Gelen", language);
                rows.push_back({isodate::format(call.timestamp), direction, std::to_string(call.durationSeconds) + " s",
                                shown(call.contactOrNumber)});
            }
            printTable(rows);
        }
        return 0;
    });

    auto* snapshot = mobile->add_subcommand(
        "snapshot", "Copy an Android phone's media folders and SMS messages into a new folder under DEST");
    const auto snapshotDevice = device(snapshot, kAndroid, {{"DEST", "Folder that receives the snapshot folder"}});
    snapshot->add_option("--folder", a->folders, "A folder on the phone to copy (repeatable; default: the media folders)");
    snapshot->add_flag("--json", a->json, "Print the snapshot record as JSON");
    setExamples(snapshot, {"corvane mobile snapshot /media/backup", "corvane mobile snapshot /media/backup --folder /sdcard/DCIM"});
    bindCommand(snapshot, exitStatus, [a, snapshotDevice] {
        const auto destination = snapshotDevice->words()[0];
        const auto core = bridge();
        const auto serial = snapshotDevice->phone().identifier;
        // The serial is checked before it is used to look up a display name or sent to the backup
        // engine.
        MobileToolRunner::checkDeviceIdentifier(serial);
        // The serial doubles as the folder label when discovery does not list the phone. If
        // several records match, the last one wins.
        std::string name = serial;
        for (const auto& device : core.androidEngine().discoverDevices())
            if (device.serialOrUDID == serial) name = device.displayName;
        const auto result = core.androidEngine().backupMediaToDirectory(
            serial, name, std::filesystem::absolute(destination), a->folders.empty() ? kDefaultSnapshotFolders : a->folders);
        if (a->json)
            printJSON(result.toJSON());
        else
            std::cout << shown(result.backupDirectoryPath) << " (" << std::to_string(result.sizeBytes) << " bytes)\n";
        // What could not be copied is named on standard error, and the run counts as failed.
        for (const auto& missing : result.missingParts)
            std::cerr << quorText("Not copied: ", "Kopyalanmadı: ") << shown(missing.part) << ": "
                      << oneLine(missing.reason) << "\n";
        // kExitFailure is returned even though the snapshot record has already been printed. A
        // script can use this to tell a partial copy from a full one.
        return result.missingParts.empty() ? 0 : kExitFailure;
    });

    // Without DEST the backup goes where `corvane backups` looks by default. With one word,
    // it is DEST when it is a path (has a "/" or names a folder here), else the phone.
    const std::string defaultRoot(iOSBackupSQLiteReader::defaultAppleBackupRootText);
    auto* backup = mobile->add_subcommand(
        "backup", "Make a full iPhone backup into DEST (default: " + defaultRoot +
                      ", where `corvane backups` looks) with idevicebackup2; Ctrl+C stops it and keeps what was written");
    const auto backupDevice =
        device(backup, kIPhone, {{"DEST", "Backup folder, for example on an external disk (default: see above)", false}},
               [](const std::vector<std::string>& typed) {
                   std::error_code ec;
                   return typed[0].find('/') == std::string::npos && !std::filesystem::is_directory(typed[0], ec);
               });
    backup->add_flag("--json", a->json, "Print {\"path\"} as JSON");
    setExamples(backup, {"corvane mobile backup", "corvane mobile backup /media/disk/iPhone",
                         "corvane mobile backup -s 00008110-001A2B3C4D5E6F70 /media/disk/iPhone"});
    bindCommand(backup, exitStatus, [a, backupDevice] {
        // An empty first word means DEST was omitted, and the backup then goes to the default
        // Apple backup root.
        const auto destination = backupDevice->words()[0];
        return runBackup(backupDevice->phone().identifier,
                         destination.empty() ? iOSBackupSQLiteReader::defaultAppleBackupRoot().string() : destination,
                         a->json);
    });
}

}  // namespace corvane::cli
