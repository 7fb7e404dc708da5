/*
 * Finds adb and scrcpy and runs them for the Android features, both as one-shot adb commands and
 * as long-lived children for a device log stream and scrcpy mirrors. One-shot calls block the
 * caller, some under `options_.listTimeout`, and report failure by throwing `AndroidADBError`,
 * mostly carrying adb's own words. Each long-lived child is started through `AndroidChildProcess`,
 * kept in `children_` by `adopt`, and recorded in `logcatProcess_` or `activeMirrors_`; all of
 * these fields are guarded by `lock_`. Exit handlers capture `this` and take the same lock, so
 * children are terminated outside the lock, and the destructor waits for every one.
 */
#include "core/android/AndroidADBService.hpp"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "core/android/AndroidADBError.hpp"
#include "core/android/AndroidADBParser.hpp"
#include "core/android/AndroidChildProcess.hpp"
#include "kit/foundation/IncomingFilePlacement.hpp"
#include "core/android/AndroidLogLineAssembler.hpp"
#include "kit/foundation/FileNames.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/process/QuorBinaryLocator.hpp"
#include "kit/process/QuorProgressText.hpp"
#include "kit/process/QuorTimeLimitedRun.hpp"

namespace corvane {
namespace {

// Fewer bytes than this is no image: a locked or secure screen.
constexpr std::size_t kMinimumScreenshotBytes = 65;

// An empty variable counts as unset, so an empty ANDROID_HOME adds no directory and an empty PATH
// takes the fallback.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// stdout, then stderr, trimmed together; when both are empty the result is empty and `failure`
// uses its fallback.
std::string joinedOutput(const QuorProcessResult& result) {
    return text::trim(result.stdoutString() + "\n" + result.stderrString());
}

// The message of a failed step: the tool's own words, or the fixed fallback.
AndroidADBError failure(std::string message, const char* fallback) {
    return AndroidADBError::commandFailed(message.empty() ? std::string(fallback) : std::move(message));
}

// adb reads an argument that begins with "-" as an option, wherever it stands.
void requireDevicePath(std::string_view path) {
    if (path.starts_with('-')) throw AndroidADBError::invalidDevicePath(std::string(path));
}

// Example: onDevice("X", {"shell", "wm", "size"}) gives -s X shell wm size, so each command
// reaches only that device.
std::vector<std::string> onDevice(std::string_view serial, std::initializer_list<std::string_view> rest) {
    std::vector<std::string> arguments{"-s", std::string(serial)};
    for (const auto argument : rest) arguments.emplace_back(argument);
    return arguments;
}

// Trailing slashes go first: "/sdcard/DCIM/" gives "DCIM", "/" or "///" gives "/", and a path
// without a slash comes back whole.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The Desktop folder when it exists, else Pictures, else the home folder.
std::filesystem::path screenshotDirectory() {
    // The error_code form keeps an unreadable candidate from throwing; it simply counts as
    // missing.
    std::error_code error;
    for (const auto& candidate : {xdg::userDirectory("DESKTOP", "Desktop"), xdg::userDirectory("PICTURES", "Pictures")})
        if (std::filesystem::is_directory(candidate, error)) return candidate;
    return xdg::homeDirectory();
}

// Local time as YYYYMMDD-HHMMSS; tm_year counts from 1900 and tm_mon from 0, hence the
// corrections.
std::string screenshotFileName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string("Corvane-Android-") + stamp + ".png";
}

}  // namespace

AndroidADBService::AndroidADBService(AndroidADBServiceOptions options) : options_(std::move(options)) {}

// Fields are cleared and the children moved out under the lock, but the wait happens after it is
// released, because each exit handler takes `lock_` itself and then finds no slot of its own to
// clear.
AndroidADBService::~AndroidADBService() {
    std::vector<std::shared_ptr<AndroidChildProcess>> children;
    {
        std::lock_guard guard(lock_);
        activeMirrors_.clear();
        logcatProcess_.reset();
        logcatSerial_.reset();
        children.swap(children_);
    }
    // The exit handlers refer to this service: wait until every one has run.
    for (const auto& child : children) child->terminate();
    // All are told to stop first and then waited for, so they wind down together rather than one
    // after another.
    for (const auto& child : children) child->stopAndWait();
}

// The user's Android SDK folder first, then the platform-tools of ANDROID_HOME and
// ANDROID_SDK_ROOT when they are set.
std::vector<std::string> AndroidADBService::extraBinarySearchDirectories() {
    std::vector<std::string> directories{(xdg::homeDirectory() / "Android" / "Sdk" / "platform-tools").string()};
    for (const char* variable : {"ANDROID_HOME", "ANDROID_SDK_ROOT"})
        if (const auto sdk = environmentValue(variable))
            directories.push_back((std::filesystem::path(*sdk) / "platform-tools").string());
    return directories;
}

std::vector<std::string> AndroidADBService::searchDirectories() const {
    // Directories from the options are placed before the SDK folders.
    auto directories = options_.leadingSearchDirectories;
    const auto extra = extraBinarySearchDirectories();
    directories.insert(directories.end(), extra.begin(), extra.end());
    return directories;
}

AndroidBinaryStatus AndroidADBService::detectBinaries() const {
    const auto directories = searchDirectories();
    return {QuorBinaryLocator::locate("adb", options_.resourcesDirectory, directories),
            QuorBinaryLocator::locate("scrcpy", options_.resourcesDirectory, directories)};
}

// Every adb command starts here and throws binaryNotFound("adb") when the locator finds nothing.
std::filesystem::path AndroidADBService::requireADB() const {
    auto adb = QuorBinaryLocator::locate("adb", options_.resourcesDirectory, searchDirectories());
    if (!adb) throw AndroidADBError::binaryNotFound("adb");
    return *adb;
}

QuorProcessResult AndroidADBService::runADB(const std::filesystem::path& adb, std::vector<std::string> arguments,
                                            const OutputHandler& onOutput,
                                            std::shared_ptr<QuorProcessCancellation> cancellation) {
    QuorProcessRequest request;
    request.executable = adb;
    request.arguments = std::move(arguments);
    request.onOutput = onOutput;
    // With a handler the request sets stdoutTerminal, and the captured stdout is then passed
    // through `withoutProgressLines` so the returned text holds no progress lines.
    request.stdoutTerminal = static_cast<bool>(onOutput);
    request.cancellation = std::move(cancellation);
    auto result = QuorProcessRunner::run(request);
    if (request.stdoutTerminal) result.stdoutBytes = QuorProgressText::withoutProgressLines(result.stdoutBytes);
    return result;
}

QuorProcessResult AndroidADBService::runTimed(const std::filesystem::path& adb, std::vector<std::string> arguments) const {
    QuorProcessRequest request;
    request.executable = adb;
    request.arguments = std::move(arguments);
    // On expiry the callback throws, so a hung adb surfaces as commandFailed giving the limit in
    // seconds.
    return runWithinTimeLimit(std::move(request), options_.listTimeout, [](const std::string& seconds) {
        throw AndroidADBError::commandFailed("adb did not answer within " + seconds + " seconds.");
    });
}

std::vector<AndroidDevice> AndroidADBService::listDevices(bool fetchTelemetry) const {
    const auto adb = requireADB();
    const auto result = runTimed(adb, {"devices", "-l"});
    if (result.exitCode != 0) throw failure(result.stderrString(), "adb devices failed");
    // Every device of one listing gets the same `now`; only ready devices are then queried, each
    // query bounded by the list timeout.
    auto devices = AndroidADBParser::parseDevicesOutput(result.stdoutString(), std::chrono::system_clock::now());
    if (fetchTelemetry)
        for (auto& device : devices)
            if (device.state.isReady()) enrichDevice(device, adb);
    return devices;
}

std::optional<std::string> AndroidADBService::runShellProp(const std::filesystem::path& adb, const std::string& serial,
                                                           const char* property) const {
    // Any failure, a timeout included, and an empty answer leave the property absent instead of
    // failing the listing.
    try {
        const auto result = runTimed(adb, onDevice(serial, {"shell", "getprop", property}));
        if (result.exitCode != 0) return std::nullopt;
        std::string value = text::trim(result.stdoutString());
        if (value.empty()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AndroidADBService::enrichDevice(AndroidDevice& device, const std::filesystem::path& adb) const {
    const std::pair<const char*, std::optional<std::string>*> properties[] = {
        {"ro.product.manufacturer", &device.manufacturer},
        {"ro.product.model", &device.modelName},
        {"ro.build.version.release", &device.androidVersion},
    };
    // A property is written only when it was read, so a failed read keeps what the field held.
    for (const auto& [property, field] : properties)
        if (auto value = runShellProp(adb, device.serial, property)) *field = std::move(value);

    // Each step on its own: a failing or hung one leaves only its own fields absent.
    const auto shell = [&](std::initializer_list<std::string_view> command, const auto& apply) {
        try {
            const auto result = runTimed(adb, onDevice(device.serial, command));
            if (result.exitCode == 0) apply(result.stdoutString());
        } catch (const std::exception&) {
        }
    };
    shell({"shell", "dumpsys", "battery"},
          [&](const std::string& out) { device.battery = AndroidADBParser::parseDumpsysBattery(out); });
    shell({"shell", "wm", "size"},
          [&](const std::string& out) { device.resolution = AndroidADBParser::parseWindowManagerSize(out); });
    shell({"shell", "ip", "route"},
          [&](const std::string& out) { device.wifiIP = AndroidADBParser::parseWiFiIPAddress(out); });
}

std::string AndroidADBService::pairWireless(std::string_view address, std::string_view pairingCode) const {
    const std::string host = text::trim(address);
    const std::string code = text::trim(pairingCode);
    // Checked before adb runs: an empty code, or one starting with "-" that adb would take as an
    // option, refuses the address with the trimmed host.
    if (code.empty() || code.starts_with("-") || !AndroidADBParser::isValidHostPort(host))
        throw AndroidADBError::invalidAddress(host);
    const auto result = runADB(requireADB(), {"pair", host, code});
    std::string output = joinedOutput(result);
    // Success needs exit status 0 and "successfully paired" in the output in any letter case;
    // otherwise adb's output or the fallback is thrown.
    if (result.exitCode == 0 && text::lower(output).find("successfully paired") != std::string::npos) return output;
    throw failure(std::move(output), "Wireless pairing failed.");
}

std::string AndroidADBService::connectWireless(std::string_view address) const {
    std::string target = text::trim(address);
    if (target.empty()) throw AndroidADBError::invalidAddress("");
    if (target.find(':') == std::string::npos) target += ":5555";
    if (!AndroidADBParser::isValidHostPort(target)) throw AndroidADBError::invalidAddress(target);
    const auto result = runADB(requireADB(), {"connect", target});
    std::string output = joinedOutput(result);
    const std::string lowered = text::lower(output);
    // Both "connected to" and "already connected" count as success.
    if (result.exitCode == 0 && (lowered.find("connected to") != std::string::npos ||
                                 lowered.find("already connected") != std::string::npos))
        return output;
    throw failure(std::move(output), "ADB connect failed.");
}

std::string AndroidADBService::disconnectWireless(std::string_view address) const {
    // The output is returned whatever adb's exit status.
    return joinedOutput(runADB(requireADB(), {"disconnect", std::string(address)}));
}

std::string AndroidADBService::switchUSBToWiFi(std::string_view serial, int port) const {
    const auto adb = requireADB();
    // The Wi-Fi address is read over USB before `tcpip` switches the device; the parse, not the
    // exit status, decides whether one was found.
    const auto routes = runADB(adb, onDevice(serial, {"shell", "ip", "route"}));
    const auto ip = AndroidADBParser::parseWiFiIPAddress(routes.stdoutString());
    if (!ip) throw AndroidADBError::wifiIPNotFound();

    const std::string portText = std::to_string(port);
    const auto tcpip = runADB(adb, onDevice(serial, {"tcpip", portText}));
    if (tcpip.exitCode != 0) throw failure(tcpip.stderrString(), "adb tcpip failed.");

    // Waits `wifiSwitchDelay` so the device can listen on the new port; a failed connect throws
    // from `connectWireless`.
    std::this_thread::sleep_for(options_.wifiSwitchDelay);
    const std::string target = *ip + ":" + portText;
    connectWireless(target);
    return target;
}

AndroidScreenshotResult AndroidADBService::captureScreenshot(std::string_view serial, bool saveToDesktop,
                                                             const ClipboardWriter& copyToClipboard) const {
    // The PNG bytes come raw on stdout; a failed exit throws with stderr.
    const auto result = runADB(requireADB(), onDevice(serial, {"exec-out", "screencap", "-p"}));
    if (result.exitCode != 0) throw failure(result.stderrString(), "Screenshot failed.");
    const std::string& png = result.stdoutBytes;
    if (png.size() < kMinimumScreenshotBytes) throw AndroidADBError::emptyScreenshotData();

    AndroidScreenshotResult screenshot;
    screenshot.byteCount = static_cast<std::int64_t>(png.size());
    if (saveToDesktop) {
        const auto directory = screenshotDirectory();
        // Written first to a staging file in the target folder, then moved to a free name based on
        // the timestamped one; if the move throws, the staging file is removed and the error
        // passed on.
        const auto staged = IncomingFilePlacement::writeStagingFile(directory, png);
        try {
            screenshot.savedURL = IncomingFilePlacement::moveToFreeName(staged, directory, screenshotFileName());
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(staged, ignored);
            throw;
        }
    }
    if (copyToClipboard) {
        try {
            screenshot.copiedToClipboard = copyToClipboard(png);
        } catch (const std::exception&) {
            screenshot.copiedToClipboard = false;  // the clipboard never fails the screenshot
        }
    }
    return screenshot;
}

void AndroidADBService::sendHardwareKey(std::string_view serial, AndroidHardwareKey key) const {
    // The key is sent by its numeric adb key code.
    const auto result =
        runADB(requireADB(), onDevice(serial, {"shell", "input", "keyevent", std::to_string(key.adbKeyCode())}));
    if (result.exitCode != 0) throw failure(result.stderrString(), "Key event failed.");
}

std::string AndroidADBService::installAPK(std::string_view serial, const std::filesystem::path& apk,
                                          const OutputHandler& onOutput,
                                          std::shared_ptr<QuorProcessCancellation> cancellation) const {
    // Absolute, so a relative name beginning with "-" cannot read as an option.
    const auto result = runADB(requireADB(), onDevice(serial, {"install", "-r", std::filesystem::absolute(apk).string()}),
                            onOutput, std::move(cancellation));
    std::string output = joinedOutput(result);
    // Success needs exit 0 and "success" in the output in any letter case; "-r" above lets adb
    // replace an app already installed.
    if (result.exitCode == 0 && text::lower(output).find("success") != std::string::npos) return output;
    throw failure(std::move(output), "APK install failed.");
}

std::string AndroidADBService::pushFile(std::string_view serial, const std::filesystem::path& localFile,
                                        std::string_view remoteDirectory, const OutputHandler& onOutput,
                                        std::shared_ptr<QuorProcessCancellation> cancellation) const {
    // Checked before adb is looked up, so a directory beginning with "-" throws invalidDevicePath
    // first.
    requireDevicePath(remoteDirectory);
    const auto result = runADB(requireADB(),
                            onDevice(serial, {"push", std::filesystem::absolute(localFile).string(), remoteDirectory}),
                            onOutput, std::move(cancellation));
    std::string output = joinedOutput(result);
    if (result.exitCode == 0) return output;
    throw failure(std::move(output), "ADB push failed.");
}

std::optional<std::int64_t> AndroidADBService::remoteFileSize(std::string_view serial, std::string_view remotePath) const {
    // These checks sit outside the try, so a bad path or a missing adb still throws; only the stat
    // itself falls back to nothing.
    requireDevicePath(remotePath);
    const auto adb = requireADB();
    // "-L" follows links, "--" ends stat's options, and "%f:%s" prints the hex mode and size in
    // the shape `parseRemoteFileSize` reads.
    try {
        // adb hands its shell arguments to the device's shell as one line: the path is quoted there.
        const auto result = runTimed(
            adb, onDevice(serial, {"shell", "stat", "-L", "-c", "%f:%s", "--", AndroidADBParser::shellQuoted(remotePath)}));
        if (result.exitCode != 0) return std::nullopt;
        return AndroidADBParser::parseRemoteFileSize(result.stdoutString());
    } catch (const std::exception&) {
        return std::nullopt;  // the size only adds to the progress; the pull reports adb's own failure
    }
}

std::filesystem::path AndroidADBService::pullFile(std::string_view serial, std::string_view remotePath,
                                                  const std::filesystem::path& localDirectory,
                                                  const OutputHandler& onOutput,
                                                  std::shared_ptr<QuorProcessCancellation> cancellation) const {
    requireDevicePath(remotePath);
    const auto adb = requireADB();
    std::filesystem::create_directories(localDirectory);
    // The local name is the device path's last component, passed through filenames::sanitize.
    const std::string fileName = filenames::sanitize(lastPathComponent(remotePath));

    // adb writes into a private staging folder; the result then takes a free
    // name, so a file that arrives meanwhile under the same name is never replaced.
    return IncomingFilePlacement::receiveThroughStaging(
        localDirectory, fileName, [&](const std::filesystem::path& staged) {
            const auto result =
                runADB(adb, onDevice(serial, {"pull", remotePath, staged.string()}), onOutput, std::move(cancellation));
            // A failed pull throws from inside the callback, with adb's combined output or the
            // fallback.
            if (result.exitCode != 0) throw failure(joinedOutput(result), "ADB pull failed.");
        });
}

void AndroidADBService::adopt(const std::shared_ptr<AndroidChildProcess>& child) {
    // Finished children are released outside the lock: their handlers' captures go with them.
    std::vector<std::shared_ptr<AndroidChildProcess>> finished;
    // `guard` is declared after `finished`, so the lock is released before `finished` is
    // destroyed.
    std::lock_guard guard(lock_);
    // Unfinished children move to the front; finished ones are moved into `finished` and erased
    // from `children_`.
    const auto done = std::partition(children_.begin(), children_.end(), [](const auto& c) { return !c->isFinished(); });
    finished.assign(std::make_move_iterator(done), std::make_move_iterator(children_.end()));
    children_.erase(done, children_.end());
    children_.push_back(child);
}

std::function<void(const std::string&)> AndroidADBService::handlerFailureLogger(std::string what) const {
    // Falls back to the application's shared logger; each message is the prefix plus the failure
    // text, logged under "adb".
    auto logger = options_.logger ? options_.logger : QuorAppLogger::shared("Corvane");
    return [logger, what = std::move(what)](const std::string& failure) { logger->error(what + failure, "adb"); };
}

void AndroidADBService::startLogcat(std::string_view serial, std::string_view filterTag, LinesHandler onLines,
                                    StopHandler onStop) {
    const auto adb = requireADB();
    // "-T 60" starts the stream with the last 60 lines and "-v time" puts a time on each.
    auto arguments = onDevice(serial, {"logcat", "-v", "time", "-T", "60"});
    if (std::string tag = text::trim(filterTag); !tag.empty()) {
        // Checked before `stopLogcat`, so a refused tag leaves a running stream alone; "-s" then
        // limits the output to that tag.
        if (tag.starts_with('-')) throw AndroidADBError::invalidLogTag(std::move(tag));
        arguments.emplace_back("-s");
        arguments.push_back(std::move(tag));
    }
    stopLogcat();

    // Only the child's watcher thread touches the assembler.
    auto assembler = std::make_shared<AndroidLogLineAssembler>();
    AndroidChildProcess::Launch launch;
    launch.executable = adb;
    launch.arguments = std::move(arguments);
    // Chunks go through the assembler, which returns whole lines; an empty batch is not delivered.
    launch.onOutput = [assembler, onLines](std::string_view chunk) {
        const auto lines = assembler->feed(chunk);
        if (!lines.empty()) onLines(lines);
    };
    launch.onHandlerFailure = handlerFailureLogger("A device log stream handler failed; the stream ends: ");
    // Capturing `this` relies on the destructor waiting for every child before the service goes.
    launch.onExit = [this, assembler, onLines, onStop](const AndroidChildProcess& child, std::int32_t status) {
        // After a failure of onLines the child drops the output; the rest goes nowhere either.
        if (const auto rest = assembler->finish(); !rest.empty() && !child.outputHandlerFailed()) onLines(rest);
        {
            std::lock_guard guard(lock_);
            // A newer stream has already taken the fields: leave them to it.
            if (logcatProcess_.get() == &child) {
                logcatProcess_.reset();
                logcatSerial_.reset();
            }
        }
        if (onStop) onStop(status);
    };
    // Started and adopted outside the lock; a child that ends this fast may run its exit handler
    // before it is recorded.
    const auto child = AndroidChildProcess::start(std::move(launch));
    adopt(child);

    std::shared_ptr<AndroidChildProcess> replaced;
    {
        std::lock_guard guard(lock_);
        // A child that has already ended has run (or is running) its handler: record nothing.
        if (child->isRunning()) {
            // Another startLogcat may have recorded its own child meanwhile; that one is taken out
            // here and stopped after the lock is released.
            replaced = std::exchange(logcatProcess_, child);
            logcatSerial_ = std::string(serial);
        }
    }
    if (replaced) replaced->terminate();
}

void AndroidADBService::stopLogcat() {
    std::shared_ptr<AndroidChildProcess> child;
    {
        std::lock_guard guard(lock_);
        child = std::exchange(logcatProcess_, nullptr);
        logcatSerial_.reset();
    }
    // Terminated outside the lock so the exit handler can take `lock_`; it then finds the fields
    // no longer pointing at its child.
    if (child) child->terminate();
}

bool AndroidADBService::isLogcatRunning() const {
    std::lock_guard guard(lock_);
    // A finished child whose handler has not yet cleared the field counts as stopped.
    return logcatProcess_ && logcatProcess_->isRunning();
}

std::vector<std::string> AndroidADBService::launchScrcpy(std::string_view serial, ScrcpyPreset preset,
                                                         const ScrcpyLaunchOptions& options,
                                                         TerminationHandler onTerminated, OutputHandler onOutput) {
    const auto tools = detectBinaries();
    // scrcpy is required; adb is passed on only when it was found.
    if (!tools.scrcpyURL) throw AndroidADBError::binaryNotFound("scrcpy");
    const std::string key(serial);
    // An earlier mirror of this device is stopped before the new one starts.
    stopScrcpy(key);

    auto arguments = AndroidADBParser::buildScrcpyArguments(serial, preset, options);
    AndroidChildProcess::Launch launch;
    launch.executable = *tools.scrcpyURL;
    launch.arguments = arguments;
    if (tools.adbURL) {
        // scrcpy must use the same adb as the rest of the application.
        launch.environment["ADB"] = tools.adbURL->string();
        const std::string directory = tools.adbURL->parent_path().string();
        const std::string path = environmentValue("PATH").value_or("/usr/bin:/bin");
        // adb's folder goes to the front of PATH unless PATH already contains it: adb in
        // "/opt/sdk/platform-tools" and PATH "/usr/bin" give
        // "/opt/sdk/platform-tools:/usr/local/bin:/usr/bin".
        if (path.find(directory) == std::string::npos)
            launch.environment["PATH"] = directory + ":/usr/local/bin:" + path;
    }
    launch.onOutput = std::move(onOutput);
    launch.onHandlerFailure = handlerFailureLogger("A mirror's end handler failed: ");
    // `key` is a copy, so the handler does not depend on the caller's serial view.
    launch.onExit = [this, key, onTerminated](const AndroidChildProcess& child, std::int32_t status) {
        {
            std::lock_guard guard(lock_);
            // A newer mirror of the same device is left alone.
            if (const auto it = activeMirrors_.find(key); it != activeMirrors_.end() && it->second.get() == &child)
                activeMirrors_.erase(it);
        }
        if (onTerminated) onTerminated(key, status);
    };
    const auto child = AndroidChildProcess::start(std::move(launch));
    adopt(child);

    std::shared_ptr<AndroidChildProcess> replaced;
    {
        std::lock_guard guard(lock_);
        // Recorded only while running, as with the log stream.
        if (child->isRunning()) {
            auto& slot = activeMirrors_[key];
            replaced = std::exchange(slot, child);
        }
    }
    // Another thread launched a mirror for this device meanwhile: one window per device.
    if (replaced) replaced->terminate();
    // The arguments as passed to scrcpy, without the program name.
    return arguments;
}

void AndroidADBService::stopScrcpy(std::string_view serial) {
    std::shared_ptr<AndroidChildProcess> child;
    {
        std::lock_guard guard(lock_);
        if (const auto it = activeMirrors_.find(std::string(serial)); it != activeMirrors_.end()) {
            // Removed under the lock and terminated after it, so the exit handler can take the
            // lock and find no entry of its own.
            child = std::move(it->second);
            activeMirrors_.erase(it);
        }
    }
    if (child) child->terminate();
}

void AndroidADBService::stopAllScrcpy() {
    std::map<std::string, std::shared_ptr<AndroidChildProcess>> children;
    {
        std::lock_guard guard(lock_);
        // The whole map is swapped out under the lock; every mirror is terminated after it is
        // released.
        children.swap(activeMirrors_);
    }
    for (const auto& [serial, child] : children) child->terminate();
}

std::set<std::string> AndroidADBService::activeMirrorSerials() const {
    std::set<std::string> serials;
    std::lock_guard guard(lock_);
    for (const auto& [serial, child] : activeMirrors_)
        if (child->isRunning()) serials.insert(serial);
    return serials;
}

}  // namespace corvane
