// The mobile core's commands: `corvane mobile devices`, `tools`, `ls`, `pull`,
// `push`, `apps`, `export-apk`, `sms`, `calls`, `snapshot` and `backup`, each
// one call of the mobile core's engines. Errors print one line and exit with
// status 1. CORVANE_TOOL_DIRS is searched for the tools first.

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
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"
#include "mobile/CorvaneMobileCoreBridge.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/MobileTranscriptExporter.hpp"

namespace corvane::cli {
namespace {

const std::vector<std::string> kDefaultSnapshotFolders{"/sdcard/DCIM",  "/sdcard/Pictures", "/sdcard/Movies",
                                                       "/sdcard/Music", "/sdcard/Download", "/sdcard/Documents"};

CorvaneMobileCoreBridge bridge() {
    MobileToolOptions options;
    options.leadingSearchDirectories = toolDirectoriesFromEnvironment();
    return CorvaneMobileCoreBridge(std::move(options));
}

std::string dump(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}


std::string gigabytes(std::int64_t bytes) {
    return text::formatFixed(static_cast<double>(bytes) / 1e9, 1) + " GB";
}

void printDevices(const std::vector<UnifiedMobileDevice>& devices) {
    if (devices.empty()) {
        std::cout << quorText("No phones found.", "Telefon bulunamadı.") << "\n";
        return;
    }
    const QuorLanguage language = QuorLanguage::current();
    std::vector<std::vector<std::string>> rows{{quorText("Id", "Kimlik", language), quorText("Name", "Ad", language),
                                                quorText("Model", "Model", language),
                                                quorText("Version", "Sürüm", language),
                                                quorText("Connection", "Bağlantı", language),
                                                quorText("Battery", "Pil", language),
                                                quorText("Storage", "Depolama", language),
                                                quorText("Authorized", "Yetkili", language)}};
    for (const auto& d : devices) {
        std::string battery = d.batteryPercent ? std::to_string(*d.batteryPercent) + "%" : "-";
        if (d.batteryTemperatureC) battery += " " + text::formatFixed(*d.batteryTemperatureC, 1) + "\u00B0C";
        const std::string storage = d.storageTotalBytes && d.storageUsedBytes
                                        ? gigabytes(*d.storageUsedBytes) + " / " + gigabytes(*d.storageTotalBytes)
                                        : "-";
        rows.push_back({d.id, d.displayName, d.modelName, d.osVersion, std::string(badge(d.connection)), battery,
                        storage, d.isAuthorized ? quorText("yes", "evet", language) : quorText("no", "hayır", language)});
    }
    printTable(rows);
}

void printTools(const MobileToolchainStatus& status) {
    const QuorLanguage language = QuorLanguage::current();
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
        const std::string package = tool.starts_with("idevice") && tool != "ideviceinstaller"
                                        ? "libimobiledevice-utils"
                                        : tool;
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

// "android-SERIAL" and "ios-UDID" (the ids `devices` prints) name their platform; a
// bare id is an Apple UDID when it has one of their two shapes, else an adb serial.
struct DeviceReference {
    MobilePlatform platform;
    std::string identifier;
};

bool isHex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

DeviceReference reference(const std::string& id) {
    if (id.starts_with("android-")) return {MobilePlatform::android, id.substr(8)};
    if (id.starts_with("ios-")) return {MobilePlatform::ios, id.substr(4)};
    const bool classicUDID = id.size() == 40 && isHex(id);
    const bool newerUDID = id.size() == 25 && id[8] == '-' && isHex(id.substr(0, 8)) && isHex(id.substr(9));
    return {classicUDID || newerUDID ? MobilePlatform::ios : MobilePlatform::android, id};
}

std::string androidSerial(const std::string& id) {
    return id.starts_with("android-") ? id.substr(8) : id;
}

nlohmann::json appJSON(const MobileAppPackage& app) {
    nlohmann::json json{{"id", app.id},
                        {"bundleOrPackageID", app.bundleOrPackageID},
                        {"displayName", app.displayName},
                        {"platform", rawValue(app.platform)}};
    if (app.apkOrContainerPath) json["apkOrContainerPath"] = *app.apkOrContainerPath;
    return json;
}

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
        std::cout << dump(list) << "\n";
        return;
    }
    const QuorLanguage language = QuorLanguage::current();
    for (const auto& thread : threads) {
        std::cout << "== " << thread.title << " (" << std::to_string(thread.messageCount) << ")\n";
        for (const auto& message : thread.messages) {
            const std::string who = message.isFromMe ? quorText("Me", "Ben", language) : message.senderLabel;
            const std::string lead = isodate::format(message.timestamp) + "  " + who + ": ";
            // Later lines of a body line up under its first.
            std::cout << lead << text::replaceAll(message.body, "\n", "\n" + std::string(text::characterCount(lead), ' '))
                      << "\n";
        }
    }
}

// Blocks Ctrl-C and SIGTERM for this process and turns them into a cancel of
// `token`; the tool itself is started with no signal blocked.
class InterruptCanceller {
public:
    explicit InterruptCanceller(std::shared_ptr<QuorProcessCancellation> token) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        watcher_ = std::jthread([this, token = std::move(token)](std::stop_token stop) {
            const timespec tick{0, 100'000'000};
            while (!stop.stop_requested()) {
                if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
                    interrupted_ = true;
                    token->cancel();
                    return;
                }
            }
        });
    }
    bool interrupted() const { return interrupted_; }

private:
    sigset_t signals_{};
    std::atomic<bool> interrupted_{false};
    std::jthread watcher_;
};

int runBackup(const std::string& id, const std::string& destination) {
    const auto udid = reference(id).identifier;
    auto token = std::make_shared<QuorProcessCancellation>();
    InterruptCanceller canceller(token);
    std::mutex outputLock;
    const std::filesystem::path root = std::filesystem::absolute(destination);
    try {
        const auto folder = bridge().iOSEngine().runExternalSSDBackup(udid, root,
                                                                      [&](std::string_view chunk) {
                                                                          std::lock_guard guard(outputLock);
                                                                          std::cout << chunk << std::flush;
                                                                      },
                                                                      token);
        std::cout << folder.string() << "\n";
        return 0;
    } catch (const QuorProcessError& error) {
        if (!canceller.interrupted()) throw;
        std::cerr << quorText("Backup stopped; what was written stays in ", "Yedekleme durduruldu; yazılanlar şurada kalır: ") +
                         root.string()
                  << "\n";
        return 130;
    }
}

}  // namespace

void registerMobileCommands(CLI::App& app, int& exitStatus) {
    auto* mobile = app.add_subcommand("mobile", "Read Android phones and iPhones: devices, files, apps, messages, calls, "
                                                "snapshots and backups");
    mobile->require_subcommand(1);
    const auto run = [&exitStatus](CLI::App* command, std::function<int()> body) {
        command->callback([&exitStatus, body = std::move(body)] { exitStatus = reportingErrors(body); });
    };
    struct Arguments {
        std::string serial, path, remote, local, package, directory, destination, exportThread, pdf;
        std::vector<std::string> folders;
        bool json = false;
    };
    auto a = std::make_shared<Arguments>();
    const auto serialArgument = [a](CLI::App* command) {
        command->add_option("serial", a->serial, "Device id, adb serial or UDID")->required();
    };

    auto* devices = mobile->add_subcommand("devices", "List iPhones and Android phones with battery, storage and version");
    devices->add_flag("--json", a->json, "Print a JSON array of the device records");
    run(devices, [a] {
        const auto list = bridge().discoverAllUnifiedMobileDevices();
        if (a->json) {
            auto json = nlohmann::json::array();
            for (const auto& device : list) json.push_back(device.toJSON());
            std::cout << dump(json) << "\n";
        } else {
            printDevices(list);
        }
        return 0;
    });

    auto* tools = mobile->add_subcommand("tools", "Show where adb, scrcpy and the libimobiledevice tools are");
    tools->add_flag("--json", a->json, "Print a JSON object of the tool paths");
    run(tools, [a] {
        const auto status = bridge().probeUnifiedToolchain();
        if (a->json)
            std::cout << dump(toolsJSON(status)) << "\n";
        else
            printTools(status);
        return 0;
    });

    auto* ls = mobile->add_subcommand("ls", "List a folder on an Android phone");
    serialArgument(ls);
    ls->add_option("path", a->path, "Folder on the phone")->required();
    run(ls, [a] {
        for (const auto& entry : bridge().androidEngine().listDirectory(androidSerial(a->serial), a->path))
            std::cout << entry.modifiedText << "  " << std::to_string(entry.sizeBytes) << "  " << entry.name
                      << (entry.isDirectory ? "/" : "") << "\n";
        return 0;
    });

    auto* pull = mobile->add_subcommand("pull", "Copy a file or folder from an Android phone; nothing is replaced");
    serialArgument(pull);
    pull->add_option("remote", a->remote, "Path on the phone")->required();
    pull->add_option("local", a->local, "Local file name or existing folder")->required();
    run(pull, [a] {
        std::cout << bridge().androidEngine().pullFile(androidSerial(a->serial), a->remote, a->local).string() << "\n";
        return 0;
    });

    auto* push = mobile->add_subcommand("push", "Copy a file into a folder on an Android phone");
    serialArgument(push);
    push->add_option("local", a->local, "Local file")->required();
    push->add_option("remote_dir", a->remote, "Folder on the phone")->required();
    run(push, [a] {
        bridge().androidEngine().pushFile(androidSerial(a->serial), a->local, a->remote);
        return 0;
    });

    auto* apps = mobile->add_subcommand("apps", "List the apps the user installed (Android or iOS by the id)");
    serialArgument(apps);
    apps->add_flag("--json", a->json, "Print a JSON array of the apps");
    run(apps, [a] {
        const auto target = reference(a->serial);
        const auto core = bridge();
        const auto list = target.platform == MobilePlatform::ios
                              ? core.iOSEngine().listInstallediOSApps(target.identifier)
                              : core.androidEngine().listThirdPartyApps(target.identifier);
        if (a->json) {
            auto json = nlohmann::json::array();
            for (const auto& app : list) json.push_back(appJSON(app));
            std::cout << dump(json) << "\n";
        } else {
            std::vector<std::vector<std::string>> rows;
            for (const auto& app : list) rows.push_back({app.bundleOrPackageID, app.displayName});
            printTable(rows);
        }
        return 0;
    });

    auto* exportAPK = mobile->add_subcommand("export-apk", "Copy an installed app's APK from an Android phone");
    serialArgument(exportAPK);
    exportAPK->add_option("package", a->package, "Package name")->required();
    exportAPK->add_option("dir", a->directory, "Local folder")->required();
    run(exportAPK, [a] {
        const auto core = bridge();
        const auto serial = androidSerial(a->serial);
        MobileAppPackage package(a->package, a->package, std::nullopt, MobilePlatform::android);
        // A name that is no package name is refused before adb runs.
        if (AndroidDeviceEngine::isValidPackageName(a->package))
            for (const auto& app : core.androidEngine().listThirdPartyApps(serial))
                if (app.bundleOrPackageID == a->package) package = app;
        std::cout << core.androidEngine().exportAPK(serial, package, a->directory).string() << "\n";
        return 0;
    });

    auto* sms = mobile->add_subcommand("sms", "Print an Android phone's SMS threads, newest first");
    serialArgument(sms);
    sms->add_flag("--json", a->json, "Print a JSON array of the threads");
    auto* exportThread = sms->add_option("--export", a->exportThread, "Write the thread with this id to --pdf");
    exportThread->needs(sms->add_option("--pdf", a->pdf, "The PDF file to write, with the thread's fingerprint"));
    run(sms, [a] {
        const std::string serial = androidSerial(a->serial);
        const auto threads = bridge().androidEngine().readSMSThreads(serial);
        if (a->exportThread.empty()) {
            printThreads(threads, a->json);
            return 0;
        }
        const auto thread = std::find_if(threads.begin(), threads.end(),
                                         [&](const MobileMessageThread& t) { return t.id == a->exportThread; });
        if (thread == threads.end()) {
            throw MobileCoreError::commandFailed("No SMS thread with the id " + a->exportThread + " on this phone.",
                                                 "Bu telefonda " + a->exportThread + " kimlikli bir SMS konuşması yok.");
        }
        const std::string fingerprint = MobileTranscriptExporter::exportThreadToPDF(*thread, serial, a->pdf);
        std::cout << quorText("Wrote ", "Yazıldı: ") << a->pdf << "\nSHA-256 " << fingerprint << "\n";
        return 0;
    });

    auto* calls = mobile->add_subcommand("calls", "Print an Android phone's call log, newest first");
    serialArgument(calls);
    calls->add_flag("--json", a->json, "Print a JSON array of the calls");
    run(calls, [a] {
        const auto list = bridge().androidEngine().readCallLog(androidSerial(a->serial));
        if (a->json) {
            auto json = nlohmann::json::array();
            for (const auto& call : list) json.push_back(call.toJSON());
            std::cout << dump(json) << "\n";
        } else {
            const QuorLanguage language = QuorLanguage::current();
            std::vector<std::vector<std::string>> rows;
            for (const auto& call : list) {
                const std::string direction = call.direction == "Outgoing" ? quorText("Outgoing", "Giden", language)
                                              : call.direction == "Missed" ? quorText("Missed", "Cevapsız", language)
                                                                           : quorText("Incoming", "Gelen", language);
                rows.push_back({isodate::format(call.timestamp), direction, std::to_string(call.durationSeconds) + " s",
                                call.contactOrNumber});
            }
            printTable(rows);
        }
        return 0;
    });

    auto* snapshot = mobile->add_subcommand(
        "snapshot", "Copy an Android phone's media folders and SMS messages into a new folder under DEST");
    serialArgument(snapshot);
    snapshot->add_option("dest", a->destination, "Folder that receives the snapshot folder")->required();
    snapshot->add_option("--folder", a->folders, "A folder on the phone to copy (repeatable; default: the media folders)");
    run(snapshot, [a] {
        const auto core = bridge();
        const auto serial = androidSerial(a->serial);
        MobileToolRunner::checkDeviceIdentifier(serial);
        std::string name = serial;
        for (const auto& device : core.androidEngine().discoverDevices())
            if (device.serialOrUDID == serial) name = device.displayName;
        const auto result = core.androidEngine().backupMediaToDirectory(
            serial, name, std::filesystem::absolute(a->destination), a->folders.empty() ? kDefaultSnapshotFolders : a->folders);
        std::cout << result.backupDirectoryPath << " (" << std::to_string(result.sizeBytes) << " bytes)\n";
        return 0;
    });

    auto* backup = mobile->add_subcommand(
        "backup", "Make a full iPhone backup into DEST with idevicebackup2; Ctrl+C stops it and keeps what was written");
    backup->add_option("udid", a->serial, "Device id or UDID")->required();
    backup->add_option("dest", a->destination, "Backup folder (for example on an external disk)")->required();
    run(backup, [a] { return runBackup(a->serial, a->destination); });
}

}  // namespace corvane::cli
