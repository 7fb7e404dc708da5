#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mobile/MobileAppPackage.hpp"
#include "mobile/MobileBackupSnapshot.hpp"
#include "mobile/MobileCallRecord.hpp"
#include "mobile/MobileFileEntry.hpp"
#include "mobile/MobileMessageThread.hpp"
#include "mobile/MobileToolRunner.hpp"
#include "mobile/UnifiedMobileDevice.hpp"

namespace corvane {

// Drives Android phones through adb for the mobile core. Each operation is one
// blocking call (keep it off the user-interface thread) and the engine keeps no
// state, so calls may run on several threads at once. adb is located afresh by
// every call. Failures are MobileCoreError, std::system_error (adb cannot be
// started) or std::filesystem::filesystem_error (local folders).
class AndroidDeviceEngine {
public:
    explicit AndroidDeviceEngine(MobileToolOptions options = {});

    // The Android bridge's SDK folders (~/Android/Sdk, $ANDROID_HOME, $ANDROID_SDK_ROOT), then /usr/local/bin.
    static std::vector<std::string> extraSearchDirs();

    // Every phone adb lists, ready ones with name, version, battery and storage. No adb: an empty list.
    std::vector<UnifiedMobileDevice> discoverDevices() const;
    std::vector<MobileFileEntry> listDirectory(std::string_view serial, std::string_view path) const;
    // Copies a phone file or folder to `localDestination` (into it, when it is an existing folder).
    // Never replaces: an existing name gets " (1)" and so on. Returns where the copy went.
    // `onOutput` receives adb's output as it arrives (its progress lines), on a
    // reader thread; a cancelled transfer throws QuorProcessError::cancelled()
    // and a cancelled pull leaves nothing behind.
    std::filesystem::path pullFile(std::string_view serial, std::string_view remotePath,
                                   const std::filesystem::path& localDestination,
                                   std::function<void(std::string_view)> onOutput = {},
                                   std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;
    void pushFile(std::string_view serial, const std::filesystem::path& localFile, std::string_view remoteDirectory,
                  std::function<void(std::string_view)> onOutput = {},
                  std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;
    std::vector<MobileAppPackage> listThirdPartyApps(std::string_view serial) const;
    void installAPK(std::string_view serial, const std::filesystem::path& apk) const;
    // Pulls the package's APK to `directory`/<package>.apk (or a free name next to it).
    std::filesystem::path exportAPK(std::string_view serial, const MobileAppPackage& package,
                                    const std::filesystem::path& directory) const;
    // Threads newest first, each thread's messages oldest first.
    std::vector<MobileMessageThread> readSMSThreads(std::string_view serial) const;
    std::vector<MobileCallRecord> readCallLog(std::string_view serial) const;
    // Copies the folders that exist on the phone and the SMS messages into a new
    // folder "Android-<name>-<UTC minute>" under `destinationRoot` (" (2)" and so
    // on when that name is taken). A folder that cannot be tested or copied, and
    // SMS messages that cannot be read, are named with why in `missingParts`.
    MobileBackupSnapshot backupMediaToDirectory(std::string_view serial, std::string_view deviceName,
                                                const std::filesystem::path& destinationRoot,
                                                const std::vector<std::string>& folders) const;

    // True for a package name of Android's form: segments of letters, digits and "_" joined by dots.
    static bool isValidPackageName(std::string_view name);

private:
    std::filesystem::path requireADB() const;
    // adb with `arguments`; a non-zero exit is commandFailed with adb's words.
    std::string runADB(const std::filesystem::path& adb, std::vector<std::string> arguments, bool isQuery,
                       std::function<void(std::string_view)> onOutput = {},
                       std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;
    // A shell query; any failure is an empty text.
    std::string runShell(const std::filesystem::path& adb, std::string_view serial,
                         std::vector<std::string> words) const;
    std::vector<MobileMessageThread> readSMSThreads(const std::filesystem::path& adb, std::string_view serial) const;
    std::filesystem::path pullWith(const std::filesystem::path& adb, std::string_view serial,
                                   std::string_view remotePath, const std::filesystem::path& localDestination,
                                   std::function<void(std::string_view)> onOutput = {},
                                   std::shared_ptr<QuorProcessCancellation> cancellation = {}) const;

    MobileToolRunner runner_;
};

}  // namespace corvane
