#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/android/AndroidBinaryStatus.hpp"
#include "core/android/AndroidDevice.hpp"
#include "core/android/AndroidHardwareKey.hpp"
#include "core/android/AndroidScreenshotResult.hpp"
#include "core/android/ScrcpyLaunchOptions.hpp"
#include "core/models/ScrcpyPreset.hpp"
#include "kit/foundation/AppPaths.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {

class AndroidChildProcess;
class QuorAppLogger;

struct AndroidADBServiceOptions {
    // Searched first for the tools (as an application bundle's resources are).
    std::optional<std::filesystem::path> resourcesDirectory = apppaths::resourcesDirectory();
    // Searched before the standard extra directories (the command line's CORVANE_TOOL_DIRS).
    std::vector<std::string> leadingSearchDirectories;
    // A hung adb must not freeze the device list: the list and enrichment runs give up after this long.
    std::chrono::milliseconds listTimeout{20'000};
    // How long the switch to Wi-Fi waits for adbd to restart in TCP mode.
    std::chrono::milliseconds wifiSwitchDelay{1'200};
    // Where failures of the stream and mirror handlers are written; the shared "Corvane" logger when empty.
    std::shared_ptr<QuorAppLogger> logger;
};

// The one object through which Corvane drives Android devices with adb and
// scrcpy. Short commands run through QuorProcessRunner and block the caller
// (call them from background threads); the mirror windows and the log stream
// are children owned by the service. The tools are located afresh by every
// operation, so installing one while the application runs takes effect at once.
// Failures are AndroidADBError, std::system_error (a tool that cannot be
// started) or std::filesystem::filesystem_error.
class AndroidADBService {
public:
    using LinesHandler = std::function<void(const std::vector<std::string>& lines)>;
    // `status`: adb's exit status, or the signal that ended it (SIGTERM after stopLogcat).
    using StopHandler = std::function<void(std::int32_t status)>;
    using TerminationHandler = std::function<void(const std::string& serial, std::int32_t status)>;
    // Puts the PNG on the system clipboard; true when that worked. The desktop shell supplies it.
    using ClipboardWriter = std::function<bool(std::string_view png)>;
    // A long transfer's output as it arrives (adb's progress lines), on a reader thread.
    using OutputHandler = std::function<void(std::string_view chunk)>;

    explicit AndroidADBService(AndroidADBServiceOptions options = {});
    // Stops every mirror and the log stream and waits for their handlers.
    ~AndroidADBService();
    AndroidADBService(const AndroidADBService&) = delete;
    AndroidADBService& operator=(const AndroidADBService&) = delete;

    // ~/Android/Sdk/platform-tools, then $ANDROID_HOME/platform-tools and
    // $ANDROID_SDK_ROOT/platform-tools when those are set and not empty.
    static std::vector<std::string> extraBinarySearchDirectories();
    AndroidBinaryStatus detectBinaries() const;

    // `adb devices -l`; with telemetry, each ready device is enriched with six more runs.
    std::vector<AndroidDevice> listDevices(bool fetchTelemetry) const;

    // Each returns adb's joined output (standard output, a line feed, standard error, trimmed).
    std::string pairWireless(std::string_view address, std::string_view pairingCode) const;
    std::string connectWireless(std::string_view address) const;
    std::string disconnectWireless(std::string_view address) const;
    // Restarts adbd of a USB device in TCP mode and connects to it; returns "IP:port".
    std::string switchUSBToWiFi(std::string_view serial, int port) const;
    AndroidScreenshotResult captureScreenshot(std::string_view serial, bool saveToDesktop,
                                              const ClipboardWriter& copyToClipboard = {}) const;
    void sendHardwareKey(std::string_view serial, AndroidHardwareKey key) const;
    // The transfers take an optional output handler and cancellation token; a
    // cancelled transfer throws QuorProcessError::cancelled(). With a handler,
    // adb runs with a terminal as its standard output, so that it draws its
    // progress ("\r[ 42%] PATH\x1b[K"), which reaches the handler as drawn.
    std::string installAPK(std::string_view serial, const std::filesystem::path& apk, const OutputHandler& onOutput = {},
                           std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;
    std::string pushFile(std::string_view serial, const std::filesystem::path& localFile,
                         std::string_view remoteDirectory, const OutputHandler& onOutput = {},
                         std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;
    // The size of a regular file on the device, for a pull's progress; nothing
    // when it is something else or the device cannot tell (an old Android
    // without `stat -c`). Throws only as pullFile does for the path and adb.
    std::optional<std::int64_t> remoteFileSize(std::string_view serial, std::string_view remotePath) const;
    // Returns where the file landed: a free name in `localDirectory`, never an existing file.
    // A failed or cancelled pull leaves nothing behind in `localDirectory`.
    std::filesystem::path pullFile(std::string_view serial, std::string_view remotePath,
                                   const std::filesystem::path& localDirectory, const OutputHandler& onOutput = {},
                                   std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;

    // At most one stream: a new one stops the running one. `onLines` receives
    // whole, trimmed, non-empty lines; both handlers run on the stream's thread.
    // When `onLines` throws, the failure is logged and this stream ends (onStop
    // is still called); the program and other streams go on.
    void startLogcat(std::string_view serial, std::string_view filterTag, LinesHandler onLines,
                     StopHandler onStop = {});
    void stopLogcat();
    bool isLogcatRunning() const;

    // One mirror per serial: a new launch stops the earlier one. Returns the argument vector used.
    // scrcpy's own output goes to `onOutput` when given (on the mirror's thread), else nowhere.
    std::vector<std::string> launchScrcpy(std::string_view serial, ScrcpyPreset preset,
                                          const ScrcpyLaunchOptions& options,
                                          TerminationHandler onTerminated = {}, OutputHandler onOutput = {});
    void stopScrcpy(std::string_view serial);
    void stopAllScrcpy();
    // Serials whose mirror is still running.
    std::set<std::string> activeMirrorSerials() const;

private:
    std::filesystem::path requireADB() const;
    std::vector<std::string> searchDirectories() const;
    QuorProcessResult runTimed(const std::filesystem::path& adb, std::vector<std::string> arguments) const;
    void enrichDevice(AndroidDevice& device, const std::filesystem::path& adb) const;
    std::optional<std::string> runShellProp(const std::filesystem::path& adb, const std::string& serial,
                                            const char* property) const;
    // Keeps `child` for the final wait, dropping children whose watchers are done.
    void adopt(const std::shared_ptr<AndroidChildProcess>& child);
    // Logs what a stream or mirror handler threw (category "adb").
    std::function<void(const std::string&)> handlerFailureLogger(std::string what) const;

    AndroidADBServiceOptions options_;
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<AndroidChildProcess>> activeMirrors_;
    std::shared_ptr<AndroidChildProcess> logcatProcess_;
    std::optional<std::string> logcatSerial_;
    std::vector<std::shared_ptr<AndroidChildProcess>> children_;
};

}  // namespace corvane
