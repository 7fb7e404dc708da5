/*
 * Drives Android phones by building adb command lines, running them through the MobileToolRunner
 * member and handing adb's text to AndroidParsers for device, file, app, message and call records.
 * Public calls check the serial and any phone path first, then find adb through requireADB, then
 * run it: short queries go to runner_.runQuery, and transfers go to AndroidADBService::runADB so
 * their progress can reach a callback. Pulls land in a staging folder beside the target and are
 * then moved to a free name. Backups make a fresh folder, copy each folder the phone has plus an
 * SMS export, and record each failed part instead of stopping.
 */
#include "mobile/AndroidDeviceEngine.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "core/android/AndroidADBParser.hpp"
#include "core/android/AndroidADBService.hpp"
#include "kit/foundation/FileNames.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/IncomingFilePlacement.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"
#include "mobile/AndroidParsers.hpp"
#include "mobile/MobileCoreError.hpp"

namespace corvane {
namespace {

// The label stored on every snapshot that backupMediaToDirectory returns.
constexpr const char* kSnapshotLabel = "Tirsel Android Snapshot";
// Bounds the search in createFreshFolder: once "name (9999)" is taken it gives up with
// file_exists.
constexpr int kMaximumSnapshotNameTries = 9999;

// Builds "-s <serial> <rest...>" so each adb call targets one phone when several are attached; the
// serial stays one argument however it is spelled.
std::vector<std::string> onDevice(std::string_view serial, std::initializer_list<std::string_view> rest) {
    std::vector<std::string> arguments{"-s", std::string(serial)};
    for (const auto argument : rest) arguments.emplace_back(argument);
    return arguments;
}

// Asks the SMS content provider for only the five columns the row parser reads; the column names
// match kKeys in AndroidParsers without their "=".
std::vector<std::string> smsQuery(std::string_view serial) {
    return onDevice(serial, {"shell", "content", "query", "--uri", "content://sms", "--projection",
                             "_id:address:date:type:body"});
}

// The call-log counterpart of smsQuery; duration and type become the call record's duration and
// direction.
std::vector<std::string> callLogQuery(std::string_view serial) {
    return onDevice(serial, {"shell", "content", "query", "--uri", "content://call_log/calls", "--projection",
                             "_id:number:date:duration:type"});
}

// The name a phone path stands for once "." and ".." are resolved ("/sdcard/Download/.." → "sdcard");
// nothing when it names no file or folder of its own (the root, "", "/sdcard/..").
std::optional<std::string> resolvedName(std::string_view path) {
    // A stack of parts: ".." pops one (never below empty), while "." and the empty parts from
    // doubled or trailing slashes are skipped. Example: "a//b/./c/" gives a, b, c, so the name is
    // "c".
    std::vector<std::string_view> parts;
    // The bound is <= so the text after the last slash is read too; when find fails, slash becomes
    // path.size() and start then moves past the end.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    if (parts.empty()) return std::nullopt;
    return std::string(parts.back());
}

// Turns the throw from checkDeviceIdentifier into a bool, so one odd serial does not abort the
// whole device listing.
bool isAcceptableIdentifier(std::string_view identifier) {
    try {
        MobileToolRunner::checkDeviceIdentifier(identifier);
        return true;
    } catch (const MobileCoreError&) {
        return false;
    }
}

// Every byte under `folder`, hidden files included; what cannot be read counts 0.
std::int64_t folderSize(const std::filesystem::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    // skip_permission_denied and the error_code forms keep an unreadable subfolder from throwing;
    // an error on opening or advancing ends the walk with the total counted so far.
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                     error);
    for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        // Folders and other entries that are not regular files add nothing; a size that cannot be
        // read is skipped.
        if (!it->is_regular_file(sizeError) || sizeError) continue;
        const auto size = it->file_size(sizeError);
        if (!sizeError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

// A new folder `root`/`name`, or `name (2)`, `name (3)` ... when taken; never an existing one.
std::filesystem::path createFreshFolder(const std::filesystem::path& root, const std::string& name) {
    // create_directory returns false with no error when the name already exists, which moves on to
    // the next number, while a real error stops at once. Example: with "X" and "X (2)" taken, the
    // third try creates "X (3)".
    for (int n = 1; n <= kMaximumSnapshotNameTries; ++n) {
        const auto candidate = root / (n == 1 ? name : name + " (" + std::to_string(n) + ")");
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) return candidate;
        if (error) throw std::filesystem::filesystem_error("cannot create the snapshot folder", candidate, error);
    }
    throw std::filesystem::filesystem_error("no free snapshot folder name", root / name,
                                            std::make_error_code(std::errc::file_exists));
}

}  // namespace

AndroidDeviceEngine::AndroidDeviceEngine(MobileToolOptions options) : runner_(std::move(options)) {}

// The bridge service's own directories come first, so /usr/local/bin is searched last.
std::vector<std::string> AndroidDeviceEngine::extraSearchDirs() {
    auto directories = AndroidADBService::extraBinarySearchDirectories();
    directories.emplace_back("/usr/local/bin");
    return directories;
}

// Guards exportAPK, where the name becomes a local file name. Example: "com.example_app.v2"
// passes, "com.exa-mple" fails on "-", and "" fails before splitting; an empty segment is rejected
// too.
bool AndroidDeviceEngine::isValidPackageName(std::string_view name) {
    if (name.empty()) return false;
    for (const auto segment : text::split(name, '.', false)) {
        if (segment.empty()) return false;
        for (const char c : segment)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// adb is searched for on each call with the same directories as discovery; here its absence is a
// toolMissing error with an install hint rather than an empty result.
std::filesystem::path AndroidDeviceEngine::requireADB() const {
    auto adb = runner_.locate("adb", extraSearchDirs());
    if (!adb)
        throw MobileCoreError::toolMissing("adb", "Install it with your package manager, for example: sudo apt install adb",
                                           "Paket yöneticinizle kurun, örneğin: sudo apt install adb");
    return *adb;
}

std::string AndroidDeviceEngine::runADB(const std::filesystem::path& adb, std::vector<std::string> arguments,
                                        bool isQuery, std::function<void(std::string_view)> onOutput,
                                        std::shared_ptr<QuorProcessCancellation> cancellation) const {
    // Long runs go through the service's runner, so that adb draws its progress for `onOutput`.
    const auto result = isQuery ? runner_.runQuery(adb, std::move(arguments))
                                : AndroidADBService::runADB(adb, std::move(arguments), onOutput, std::move(cancellation));
    // Every non-zero exit becomes an exception, so callers only ever receive the output of a
    // successful run.
    if (result.exitCode != 0) throw MobileToolRunner::failure(result, "adb");
    return result.stdoutString();
}

std::string AndroidDeviceEngine::runShell(const std::filesystem::path& adb, std::string_view serial,
                                          std::vector<std::string> words) const {
    // Builds "-s serial shell words..." by hand because `words` is a runtime vector, which
    // onDevice's initializer list cannot take.
    std::vector<std::string> arguments{"-s", std::string(serial), "shell"};
    arguments.insert(arguments.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    // Any failure, thrown or by exit code, becomes "", so one detail query that fails leaves its
    // field at the default set in discoverDevices.
    try {
        const auto result = runner_.runQuery(adb, std::move(arguments));
        if (result.exitCode != 0) return {};
        return text::trim(result.stdoutString());
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<UnifiedMobileDevice> AndroidDeviceEngine::discoverDevices() const {
    // Unlike requireADB, a missing adb means no devices rather than an error.
    const auto adb = runner_.locate("adb", extraSearchDirs());
    if (!adb) return {};
    const auto listing = runner_.runQuery(*adb, {"devices", "-l"});
    std::vector<UnifiedMobileDevice> devices;
    for (const auto& parsed : AndroidParsers::parseADBDevices(listing.stdoutString())) {
        // Name fallback: model token, then device code, then serial; a readable getprop model
        // replaces it below.
        std::string name = parsed.modelToken.value_or(parsed.deviceCode.value_or(parsed.serial));
        std::string version = "Android";
        AndroidParsers::BatteryDump battery;
        std::optional<AndroidParsers::DiskUsage> storage;
        // Only the "device" state answers shell queries; offline or unauthorized phones are still
        // listed, with ready false and default details.
        const bool ready = parsed.stateToken == "device";
        // A serial that a tool would misread is listed, but not queried.
        if (ready && isAcceptableIdentifier(parsed.serial)) {
            if (auto model = runShell(*adb, parsed.serial, {"getprop", "ro.product.model"}); !model.empty())
                name = std::move(model);
            if (const auto release = runShell(*adb, parsed.serial, {"getprop", "ro.build.version.release"});
                !release.empty())
                version = "Android " + release;
            battery = AndroidParsers::parseBatteryDump(runShell(*adb, parsed.serial, {"dumpsys", "battery"}));
            // An answer from df that cannot be parsed leaves storage empty, and both storage
            // figures are then passed as nullopt.
            storage = AndroidParsers::parseDFKilobytes(runShell(*adb, parsed.serial, {"df", "-k", "/data"}));
        }
        // The id is "android-" plus the serial; a serial with ':' or the TLS mark is reported as a
        // Wi-Fi connection.
        devices.emplace_back("android-" + parsed.serial, MobilePlatform::android,
                             parsed.isWiFi ? MobileConnectionKind::wifi : MobileConnectionKind::usb, name, name,
                             version, parsed.serial, battery.level, std::nullopt, battery.tempC,
                             storage ? std::optional(storage->totalBytes) : std::nullopt,
                             storage ? std::optional(storage->usedBytes) : std::nullopt, ready);
    }
    return devices;
}

std::vector<MobileFileEntry> AndroidDeviceEngine::listDirectory(std::string_view serial, std::string_view path) const {
    // Both checks run before adb is located, so a bad serial or path fails without starting any
    // process.
    MobileToolRunner::checkDeviceIdentifier(serial);
    MobileToolRunner::checkRemotePath(path);
    const auto adb = requireADB();
    // The phone's shell reads the command line: the path goes in as one quoted word.
    const auto output = runADB(adb, onDevice(serial, {"shell", "ls", "-la", AndroidADBParser::shellQuoted(path)}), true);
    // parseRemoteLS joins each listed name onto `path` to build the entries' full phone paths.
    return AndroidParsers::parseRemoteLS(output, path);
}

std::filesystem::path AndroidDeviceEngine::pullFile(std::string_view serial, std::string_view remotePath,
                                                    const std::filesystem::path& localDestination,
                                                    std::function<void(std::string_view)> onOutput,
                                                    std::shared_ptr<QuorProcessCancellation> cancellation) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    MobileToolRunner::checkRemotePath(remotePath);
    return pullWith(requireADB(), serial, remotePath, localDestination, std::move(onOutput), std::move(cancellation));
}

std::filesystem::path AndroidDeviceEngine::pullWith(const std::filesystem::path& adb, std::string_view serial,
                                                    std::string_view remotePath,
                                                    const std::filesystem::path& localDestination,
                                                    std::function<void(std::string_view)> onOutput,
                                                    std::shared_ptr<QuorProcessCancellation> cancellation) const {
    std::filesystem::path directory;
    std::string fileName;
    std::error_code ignored;
    // Copy into a folder when the destination is empty (the current folder), ends in a separator,
    // or names an existing folder; otherwise the destination names the copy itself.
    if (localDestination.empty() || !localDestination.has_filename() ||
        std::filesystem::is_directory(localDestination, ignored)) {
        directory = localDestination.empty() ? std::filesystem::path(".") : localDestination;
        const auto name = resolvedName(remotePath);
        // Example: "/sdcard/.." resolves to nothing, so there is no name to copy under and the
        // call fails before adb runs.
        if (!name)
            throw MobileCoreError::commandFailed(
                "The phone path " + std::string(remotePath) + " names no file or folder to copy; give its full path.",
                "Telefondaki " + std::string(remotePath) +
                    " yolu kopyalanacak bir dosya ya da klasör belirtmiyor; tam yolunu verin.");
        // The phone-side name goes through filenames::sanitize before it becomes a local file
        // name.
        fileName = filenames::sanitize(*name);
    } else {
        directory = localDestination.has_parent_path() ? localDestination.parent_path() : std::filesystem::path(".");
        fileName = localDestination.filename().string();
    }
    // Throws filesystem_error if the folder cannot be made; it must exist before the staging
    // folder is created inside it.
    std::filesystem::create_directories(directory);
    // An absolute path never begins with "-", so adb cannot read it as an option.
    directory = std::filesystem::absolute(directory);

    // adb writes into a private staging folder; the copy then claims a free name,
    // so nothing already there is ever replaced.
    const auto staging = IncomingFilePlacement::makeStagingDirectory(directory);
    // Errors are ignored here so cleanup inside the catch cannot hide the exception being
    // rethrown.
    const auto cleanUp = [&] {
        std::error_code error;
        std::filesystem::remove_all(staging, error);
    };
    try {
        const auto staged = staging / fileName;
        runADB(adb, onDevice(serial, {"pull", remotePath, staged.string()}), false, std::move(onOutput),
               std::move(cancellation));
        // moveToFreeName puts the staged copy under fileName or a free variant in `directory`; the
        // staging folder is then removed, and on any failure, cancellation included, it is removed
        // before rethrowing.
        auto target = IncomingFilePlacement::moveToFreeName(staged, directory, fileName);
        cleanUp();
        return target;
    } catch (...) {
        cleanUp();
        throw;
    }
}

void AndroidDeviceEngine::pushFile(std::string_view serial, const std::filesystem::path& localFile,
                                   std::string_view remoteDirectory, std::function<void(std::string_view)> onOutput,
                                   std::shared_ptr<QuorProcessCancellation> cancellation) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    MobileToolRunner::checkRemotePath(remoteDirectory);
    const auto adb = requireADB();
    // The local file is made absolute so a relative name cannot start with "-" and be read as an
    // adb option.
    runADB(adb, onDevice(serial, {"push", std::filesystem::absolute(localFile).string(), remoteDirectory}), false,
           std::move(onOutput), std::move(cancellation));
}

std::vector<MobileAppPackage> AndroidDeviceEngine::listThirdPartyApps(std::string_view serial) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    const auto adb = requireADB();
    // "-f" adds each package's APK path and "-3" keeps only third-party packages;
    // parseInstalledPackages splits each "path=name" line.
    return AndroidParsers::parseInstalledPackages(
        runADB(adb, onDevice(serial, {"shell", "pm", "list", "packages", "-f", "-3"}), true));
}

void AndroidDeviceEngine::installAPK(std::string_view serial, const std::filesystem::path& apk) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    const auto adb = requireADB();
    // "-r" lets adb reinstall over an installed copy of the same package.
    runADB(adb, onDevice(serial, {"install", "-r", std::filesystem::absolute(apk).string()}), false);
}

std::filesystem::path AndroidDeviceEngine::exportAPK(std::string_view serial, const MobileAppPackage& package,
                                                     const std::filesystem::path& directory) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    const std::string& name = package.bundleOrPackageID;
    if (!isValidPackageName(name))
        throw MobileCoreError::commandFailed(
            "'" + name + "' is not an Android package name (letters, digits and \"_\" in segments joined by dots).",
            "'" + name + "' bir Android paket adı değil (noktalarla ayrılmış bölümlerde harf, rakam ve \"_\").");
    if (!package.apkOrContainerPath)
        throw MobileCoreError::commandFailed("APK path unavailable for " + name + ".",
                                             name + " için APK yolu bilinmiyor.");
    // Goes through the public pullFile so the stored APK path passes checkRemotePath as well.
    return pullFile(serial, *package.apkOrContainerPath, directory / (name + ".apk"));
}

std::vector<MobileMessageThread> AndroidDeviceEngine::readSMSThreads(std::string_view serial) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    // This overload checks the serial and finds adb; the backup calls the private one with the adb
    // it has already located.
    return readSMSThreads(requireADB(), serial);
}

std::vector<MobileMessageThread> AndroidDeviceEngine::readSMSThreads(const std::filesystem::path& adb,
                                                                     std::string_view serial) const {
    auto messages =
        AndroidParsers::parseContentQuerySMS(runADB(adb, smsQuery(serial), true), std::chrono::system_clock::now());
    // Groups in the order their first message came, each keeping its messages' order.
    std::vector<std::string> keys;
    // The map groups messages by key, while `keys` keeps first-seen order, which the map's key
    // order would lose. Example: keys A, B, A give keys [A, B], with A holding the first and third
    // messages.
    std::map<std::string, std::vector<MobileMessageItem>> groups;
    for (auto& message : messages) {
        auto& group = groups[message.threadKey];
        if (group.empty()) keys.push_back(message.threadKey);
        group.push_back(std::move(message));
    }
    std::vector<MobileMessageThread> threads;
    threads.reserve(keys.size());
    // Each key sits in `keys` once, so each group is moved out of the map exactly once.
    for (const auto& key : keys)
        threads.emplace_back("android-sms-" + key, MobileMessageSource::androidSMS, key, std::move(groups[key]));
    // A stable sort keeps first-seen order among threads whose lastTimestamp is equal.
    std::stable_sort(threads.begin(), threads.end(), [](const MobileMessageThread& a, const MobileMessageThread& b) {
        return a.lastTimestamp > b.lastTimestamp;
    });
    return threads;
}

std::vector<MobileCallRecord> AndroidDeviceEngine::readCallLog(std::string_view serial) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    const auto adb = requireADB();
    // `now` stands in for any row without a usable date.
    return AndroidParsers::parseContentQueryCallLog(runADB(adb, callLogQuery(serial), true),
                                                    std::chrono::system_clock::now());
}

MobileBackupSnapshot AndroidDeviceEngine::backupMediaToDirectory(std::string_view serial, std::string_view deviceName,
                                                                 const std::filesystem::path& destinationRoot,
                                                                 const std::vector<std::string>& folders) const {
    MobileToolRunner::checkDeviceIdentifier(serial);
    const auto adb = requireADB();
    const auto now = std::chrono::system_clock::now();
    // Keeps the first 16 characters of the ISO text with colons turned to dashes, so the folder
    // name carries the time to the minute and no colon.
    const std::string stamp = text::replaceAll(isodate::format(now), ":", "-").substr(0, 16);
    std::string safeName = text::replaceAll(deviceName, "/", "-");
    // Slashes would split the path and NUL bytes would cut it, so both become dashes and the
    // device name stays one folder name.
    std::replace(safeName.begin(), safeName.end(), '\0', '-');
    std::filesystem::create_directories(destinationRoot);
    const auto folder = createFreshFolder(destinationRoot, "Android-" + safeName + "-" + stamp);

    // A part that cannot be read is left out and named with why; the next one is tried.
    std::vector<MobileBackupSnapshot::MissingPart> missing;
    // Runs one part and turns its exception into a MissingPart: a LocalizedError gives its
    // localized description, and other std exceptions give what(). Anything not derived from
    // std::exception still propagates.
    const auto attempt = [&](const std::string& part, const std::function<void()>& body) {
        try {
            body();
        } catch (const LocalizedError& error) {
            missing.push_back({part, error.errorDescription()});
        } catch (const std::exception& error) {
            missing.push_back({part, error.what()});
        }
    };
    for (const auto& remote : folders) {
        attempt(remote, [&] {
            MobileToolRunner::checkRemotePath(remote);
            // The phone's shell runs "test -d ... && echo OK" as one command, so the path is
            // quoted; both a zero exit and "OK" in the output are needed before pulling.
            const auto test = runner_.runQuery(
                adb, onDevice(serial, {"shell", "test", "-d", AndroidADBParser::shellQuoted(remote), "&&", "echo", "OK"}));
            // A folder this phone does not have is no loss.
            if (test.exitCode != 0 || text::trim(test.stdoutString()).find("OK") == std::string::npos) return;
            // runLong is used rather than runADB, so there is no progress callback; a non-zero
            // exit throws and becomes a MissingPart.
            const auto pulled = runner_.runLong(adb, onDevice(serial, {"pull", remote, folder.string()}));
            if (pulled.exitCode != 0) throw MobileToolRunner::failure(pulled, "adb");
        });
    }
    // No messages means no file is written, and no missing part is recorded either.
    attempt(quorText("SMS messages", "SMS mesajları"), [&] {
        const auto threads = readSMSThreads(adb, serial);
        if (threads.empty()) return;
        auto messages = nlohmann::json::array();
        for (const auto& thread : threads)
            for (const auto& message : thread.messages) messages.push_back(message.toJSON());
        // writeAtomically hands back an error code; a set one becomes exportFailed, which attempt
        // records.
        if (const auto error = files::writeAtomically(folder / "sms-messages.json", messages.dump(2)))
            throw MobileCoreError::exportFailed("sms-messages.json: " + error.message());
    });

    const std::string path = folder.string();
    // The size is measured after every part has run, so it counts only what actually arrived.
    MobileBackupSnapshot snapshot(path, MobilePlatform::android, std::string(deviceName), std::string(serial),
                                  "Android", path, now, folderSize(folder), false, kSnapshotLabel);
    snapshot.missingParts = std::move(missing);
    return snapshot;
}

}  // namespace corvane
