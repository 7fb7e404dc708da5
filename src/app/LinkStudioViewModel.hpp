#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/LinkPasteboard.hpp"
#include "app/LinkStudioTab.hpp"
#include "app/LinkTransferProgress.hpp"
#include "core/android/AndroidADBService.hpp"
#include "core/android/AndroidHardwareKey.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "core/companion/MacRemoteAction.hpp"
#include "core/companion/phones/PhoneEventCoordinator.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"
#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/CompanionPeer.hpp"
#include "core/models/DisplayTargetInfo.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/models/LinkSharedFileItem.hpp"
#include "core/models/LinkURLCommand.hpp"
#include "core/models/MirroredNotification.hpp"
#include "core/models/PairedDeviceRecord.hpp"
#include "core/store/LinkStore.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/QuorSuiteCommandEnvelope.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace corvane {

class LinkTransferRun;

// What the studio view model is built on. The defaults are the user's own
// session; tests point the parts at private folders, tools and loopback.
struct LinkStudioEnvironment {
    std::shared_ptr<LinkPasteboard> pasteboard;  // required
    std::shared_ptr<QuorAppLogger> logger;       // null: the shared "Corvane" logger
    std::optional<std::filesystem::path> storeDirectory;
    std::optional<std::filesystem::path> suiteDirectory;  // live tiles
    AndroidADBServiceOptions adbOptions;
    CompanionServerOptions serverOptions;
    WirelessDisplayCaptureOptions displayOptions;
    bool advertiseService = true;  // DNS-SD announcement of the server
    // The desktop's name as phones see it; empty: the machine's host name.
    std::string hostName;
    // Shows a mirrored phone notification on the desktop; empty: nothing is shown.
    std::function<void(const MirroredNotification&)> postDesktopNotification;
    // Selects a file in the file manager, or opens a folder.
    std::function<void(const std::filesystem::path&, bool isFile)> revealPath;
    // Carries out a phone's remote action; empty: MacRemoteControlService::execute.
    std::function<MacRemoteExecutionResult(MacRemoteAction)> performRemoteAction;
    // Asks the person whether a link may run a command that shares something
    // (LinkURLCommand::needsConfirmation) and hands the answer to `answer`, at once or
    // later. Empty: the answer is no.
    std::function<void(const LinkURLCommand&, QuorLanguage, std::function<void(bool)> answer)> confirmURLCommand;
    // Whether the person is at work in a Corvane window right now. Empty: never.
    std::function<bool()> isUserInteracting;
    // Device polling intervals (window or popover visible / otherwise) and the clipboard watch.
    std::chrono::milliseconds visiblePollInterval{6000};
    std::chrono::milliseconds hiddenPollInterval{20000};
    std::chrono::milliseconds clipboardWatchInterval{1500};
    std::chrono::milliseconds toastDuration{3200};
};

// The one object that owns Corvane's services and every piece of state the
// screens show. Lives on the UI thread: blocking work runs on its thread pool
// and the results come back to the UI thread; callbacks of the server, the
// display and the Android service are moved there too. Every observable field
// is a property with a change signal. What phones do is kept by a
// PhoneEventCoordinator, whose reports become signals on the UI thread.
class LinkStudioViewModel : public QObject, private PhoneEventListener {
    Q_OBJECT
    Q_PROPERTY(QString selectedTab READ selectedTabName WRITE setSelectedTabName NOTIFY selectedTabChanged)
    Q_PROPERTY(QString language READ languageCode NOTIFY languageChanged)
    Q_PROPERTY(QVariantMap settings READ settingsVariant NOTIFY settingsChanged)
    Q_PROPERTY(bool hasADB READ hasADB NOTIFY binaryStatusChanged)
    Q_PROPERTY(bool hasScrcpy READ hasScrcpy NOTIFY binaryStatusChanged)
    Q_PROPERTY(QVariantList androidDevices READ androidDevicesVariant NOTIFY androidDevicesChanged)
    Q_PROPERTY(QString selectedAndroidSerial READ selectedAndroidSerialText WRITE setSelectedAndroidSerialText NOTIFY selectedAndroidSerialChanged)
    Q_PROPERTY(QString selectedScrcpyPreset READ selectedScrcpyPresetName WRITE setSelectedScrcpyPresetName NOTIFY selectedScrcpyPresetChanged)
    Q_PROPERTY(bool scrcpyAlwaysOnTop READ scrcpyAlwaysOnTop WRITE setScrcpyAlwaysOnTop NOTIFY scrcpyAlwaysOnTopChanged)
    Q_PROPERTY(QStringList activeMirrorSerials READ activeMirrorSerialList NOTIFY activeMirrorSerialsChanged)
    Q_PROPERTY(bool isRefreshingDevices READ isRefreshingDevices NOTIFY isRefreshingDevicesChanged)
    Q_PROPERTY(bool isLogcatActive READ isLogcatActive NOTIFY isLogcatActiveChanged)
    Q_PROPERTY(QStringList logcatLines READ logcatLineList NOTIFY logcatLinesChanged)
    Q_PROPERTY(QString logcatFilter READ logcatFilterText WRITE setLogcatFilterText NOTIFY logcatFilterChanged)
    Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY isServerRunningChanged)
    Q_PROPERTY(int activeServerPort READ activeServerPort NOTIFY activeServerPortChanged)
    Q_PROPERTY(QString localIPv4 READ localIPv4Text NOTIFY localIPv4Changed)
    Q_PROPERTY(QString pairingURL READ pairingURLText NOTIFY pairingQRImageChanged)
    Q_PROPERTY(QString displayViewerURL READ displayViewerURLText NOTIFY displayQRImageChanged)
    Q_PROPERTY(QVariantList companionPeers READ companionPeersVariant NOTIFY companionPeersChanged)
    Q_PROPERTY(QVariantList pairedDevices READ pairedDevicesVariant NOTIFY pairedDevicesChanged)
    Q_PROPERTY(QVariantList notifications READ notificationsVariant NOTIFY notificationsChanged)
    Q_PROPERTY(int unreadNotificationCount READ unreadNotificationCount NOTIFY notificationsChanged)
    Q_PROPERTY(QVariantList clipboardHistory READ clipboardHistoryVariant NOTIFY clipboardHistoryChanged)
    Q_PROPERTY(QVariantList sharedFiles READ sharedFilesVariant NOTIFY sharedFilesChanged)
    Q_PROPERTY(QVariantList transferRecords READ transferRecordsVariant NOTIFY transferRecordsChanged)
    // The adb transfer running now (push, pull, APK install); all empty or -1 when none runs.
    Q_PROPERTY(bool isTransferring READ isTransferring NOTIFY transferProgressChanged)
    Q_PROPERTY(QString transferKind READ transferKindText NOTIFY transferProgressChanged)
    Q_PROPERTY(QString transferFileName READ transferFileName NOTIFY transferProgressChanged)
    Q_PROPERTY(int transferPosition READ transferPosition NOTIFY transferProgressChanged)
    Q_PROPERTY(int transferCount READ transferCount NOTIFY transferProgressChanged)
    Q_PROPERTY(int transferPercent READ transferPercent NOTIFY transferProgressChanged)
    Q_PROPERTY(qint64 transferBytes READ transferBytes NOTIFY transferProgressChanged)
    Q_PROPERTY(qint64 transferTotalBytes READ transferTotalBytes NOTIFY transferProgressChanged)
    Q_PROPERTY(double transferBytesPerSecond READ transferBytesPerSecond NOTIFY transferProgressChanged)
    Q_PROPERTY(QVariantList availableDisplays READ availableDisplaysVariant NOTIFY availableDisplaysChanged)
    Q_PROPERTY(bool isDisplayStreaming READ isDisplayStreaming NOTIFY isDisplayStreamingChanged)
    Q_PROPERTY(QVariantMap displayStats READ displayStatsVariant NOTIFY displayStatsChanged)
    Q_PROPERTY(bool hasScreenRecordingPermission READ hasScreenRecordingPermission NOTIFY hasScreenRecordingPermissionChanged)
    Q_PROPERTY(QString toastMessage READ toastMessageText NOTIFY toastMessageChanged)
    Q_PROPERTY(bool toastIsError READ toastIsError NOTIFY toastIsErrorChanged)

public:
    // Builds the services, loads the stored state, starts the server when the
    // settings ask, starts the background monitors and the first refreshes.
    explicit LinkStudioViewModel(LinkStudioEnvironment environment, QObject* parent = nullptr);
    // Ends every service (as prepareForTermination) and waits for background work.
    ~LinkStudioViewModel() override;

    static constexpr std::size_t maxLogcatLines = 400;
    static constexpr int wifiADBPort = 5555;
    // A running transfer's progress reaches the screens at most this often.
    static constexpr std::chrono::milliseconds transferUpdateInterval{100};

    // Fields.
    LinkStudioTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(LinkStudioTab tab);
    QuorLanguage language() const { return language_; }
    const LinkSettings& settings() const { return settings_; }
    const AndroidBinaryStatus& binaryStatus() const { return binaryStatus_; }
    const std::vector<AndroidDevice>& androidDevices() const { return androidDevices_; }
    const std::optional<std::string>& selectedAndroidSerial() const { return selectedAndroidSerial_; }
    void setSelectedAndroidSerial(std::optional<std::string> serial);
    ScrcpyPreset selectedScrcpyPreset() const { return selectedScrcpyPreset_; }
    void setSelectedScrcpyPreset(ScrcpyPreset preset);
    bool scrcpyAlwaysOnTop() const { return scrcpyAlwaysOnTop_; }
    void setScrcpyAlwaysOnTop(bool onTop);
    const std::set<std::string>& activeMirrorSerials() const { return activeMirrorSerials_; }
    bool isRefreshingDevices() const { return isRefreshingDevices_; }
    bool isLogcatActive() const { return isLogcatActive_; }
    const std::vector<std::string>& logcatLines() const { return logcatLines_; }
    const std::string& logcatFilter() const { return logcatFilter_; }
    void setLogcatFilter(std::string filter);
    bool isServerRunning() const { return isServerRunning_; }
    std::uint16_t activeServerPort() const { return activeServerPort_; }
    const std::string& localIPv4() const { return localIPv4_; }
    const std::optional<QRCodeImage>& pairingQRImage() const { return pairingQRImage_; }
    const std::optional<QRCodeImage>& displayQRImage() const { return displayQRImage_; }
    // Copies, newest first.
    std::vector<PairedDeviceRecord> pairedDevices() const { return phoneEvents_.pairedDevices(); }
    std::vector<MirroredNotification> notifications() const { return phoneEvents_.notifications(); }
    // What the start-up loads could not use (files moved aside, records left out), for a banner.
    const std::vector<LinkStoreLoadReport>& storageWarnings() const { return storageWarnings_; }
    // A standing notice for the window's banner, kept until it is dismissed or no longer true:
    // PIN login paused by the server after many wrong PINs, else the store files that could
    // not be read at start.
    std::optional<std::string> noticeMessage() const;
    void dismissNotice();
    // Writes the histories' waiting saves now (they are otherwise made off the UI thread, once a second at most).
    void flushStorage() { phoneEvents_.flush(); }
    std::vector<ClipboardSyncEntry> clipboardHistory() const { return phoneEvents_.clipboardHistory(); }
    const std::vector<LinkSharedFileItem>& sharedFiles() const { return sharedFiles_; }
    std::vector<LinkFileTransferRecord> transferRecords() const { return phoneEvents_.transfers(); }
    const std::optional<LinkTransferProgress>& transferProgress() const { return transferProgress_; }
    const std::vector<DisplayTargetInfo>& availableDisplays() const { return availableDisplays_; }
    bool isDisplayStreaming() const { return isDisplayStreaming_; }
    const WirelessDisplayStreamStats& displayStats() const { return displayStats_; }
    bool hasScreenRecordingPermission() const { return hasScreenRecordingPermission_; }
    const std::optional<std::string>& toastMessage() const { return toastMessage_; }
    bool toastIsError() const { return toastIsError_; }
    bool studioVisible() const { return studioVisible_; }
    bool popoverVisible() const { return popoverVisible_; }
    const std::shared_ptr<QuorAppLogger>& logger() const { return logger_; }
    // What phones did: the one record of it, shared with `corvane serve`'s rules.
    PhoneEventCoordinator& phoneEvents() { return phoneEvents_; }

    // Derived values.
    std::vector<AndroidDevice> readyAndroidDevices() const;
    std::vector<CompanionPeer> activeCompanionPeers() const;
    std::optional<AndroidDevice> selectedAndroidDevice() const;
    int unreadNotificationCount() const;
    std::string pairingURLString() const;
    std::string displayViewerURLString() const;

    // Hooks set by the application delegate.
    std::function<void(bool)> onHideDockIconChanged;
    std::function<void()> onOpenStudioRequested;

    // Lifecycle.
    void setStudioWindowVisible(bool visible);
    void setPopoverVisible(bool visible);
    void setLanguage(QuorLanguage language);
    void showToast(const std::string& message, bool isError);
    void pinLoginPaused(std::chrono::steady_clock::duration pause);
    void endPINPauseNotice();
    void publishLiveTile();
    void handleSuiteCommand(const QuorSuiteCommandEnvelope& envelope);
    // A command that shares something waits for the person's answer (one question at a
    // time; links that arrive meanwhile are dropped).
    void handleURLCommand(const LinkURLCommand& command);
    // Stops the loops, the log stream, the mirrors, the server and the display; clears the tile.
    void prepareForTermination();

    // Android devices and mirroring.
    void refreshAndroidDevices(bool silent);
    void redetectBinaries();
    void launchMirror(const AndroidDevice& device);
    void stopMirror(const std::string& serial);
    void pairWirelessADB(const std::string& address, const std::string& code, const std::string& connectAddress);
    void connectWirelessADB(const std::string& address);
    void disconnectWirelessADB(const std::string& serial);
    void switchDeviceToWiFi(const std::string& serial);
    void installAPKFiles(const std::vector<std::filesystem::path>& files, const AndroidDevice& device);
    void captureAndroidScreenshot(const AndroidDevice& device);
    void sendAndroidKey(AndroidHardwareKey key, const AndroidDevice& device);
    // The files a person chose to push to the device's download folder.
    void pushFiles(const std::vector<std::filesystem::path>& files, const AndroidDevice& device);
    void pullRemoteFile(const std::string& remotePath, const AndroidDevice& device);
    // Stops the running transfer's adb and the files of its batch not yet started.
    void cancelTransfer();
    void toggleLogcat(const AndroidDevice& device);
    void clearLogcat();

    // Companion server, inbox, files, display and settings.
    void startCompanionServer(bool silent);
    void stopCompanionServer();
    void toggleCompanionServer();
    void regeneratePairingCredentials();
    void regenerateQRCodes();
    void pushMacClipboardToPhone(std::optional<std::string> customText = std::nullopt);
    void pullLatestPhoneClipboardToMac();
    // A text that carries a credential is marked secret, so clipboard history tools skip it.
    void copyTextToMacClipboard(const std::string& text, const std::string& label, bool secret = false);
    // Copies the pairing URL, marked secret for clipboard history tools.
    void copyPairingURL();
    void clearClipboardHistory();
    void markAllNotificationsRead();
    void clearNotifications();
    void removeNotification(const Uuid& id);
    void addFilesToPhoneDownloadQueue(const std::vector<std::filesystem::path>& files);
    void removeSharedFile(const std::string& id);
    void revealPathInFileManager(const std::filesystem::path& path);
    void startWirelessDisplay();
    void stopWirelessDisplay();
    void toggleWirelessDisplay();
    void refreshAvailableDisplays();
    void updateSettings(bool restartServer, const std::function<void(LinkSettings&)>& change);
    // The folder a person chose for downloads.
    void setDownloadDirectory(const std::filesystem::path& folder);

    // What phones send, as the server's callbacks hand it to the coordinator; the
    // screens follow its reports (at once when called on the UI thread).
    void handleIncomingPhoneClipboard(const ClipboardSyncEntry& entry) { phoneEvents_.receiveClipboard(entry); }
    void handleIncomingPhoneNotification(const MirroredNotification& notification) {
        phoneEvents_.receiveNotification(notification);
    }
    void handleIncomingPhoneUpload(const LinkFileTransferRecord& record) { phoneEvents_.receiveFile(record); }
    void recordCompanionPeer(const CompanionPeer& peer) { phoneEvents_.phoneSeen(peer); }
    // Runs the action on the calling thread and returns its result; the log line and toast follow on the UI thread.
    MacRemoteExecutionResult handleRemoteAction(MacRemoteAction action, const std::string& senderName);
    // The callbacks the server is started with.
    LinkCompanionServerCallbacks serverCallbacks();

    // Waits until background work has finished (tests, shutdown).
    void waitForBackgroundWork();

    // Property accessors for bindings.
    QString selectedTabName() const;
    void setSelectedTabName(const QString& name);
    QString languageCode() const;
    QVariantMap settingsVariant() const;
    bool hasADB() const { return binaryStatus_.hasADB(); }
    bool hasScrcpy() const { return binaryStatus_.hasScrcpy(); }
    QVariantList androidDevicesVariant() const;
    QString selectedAndroidSerialText() const;
    void setSelectedAndroidSerialText(const QString& serial);
    QString selectedScrcpyPresetName() const;
    void setSelectedScrcpyPresetName(const QString& name);
    QStringList activeMirrorSerialList() const;
    QStringList logcatLineList() const;
    QString logcatFilterText() const;
    void setLogcatFilterText(const QString& filter);
    QString localIPv4Text() const;
    QString pairingURLText() const;
    QString displayViewerURLText() const;
    QVariantList companionPeersVariant() const;
    QVariantList pairedDevicesVariant() const;
    QVariantList notificationsVariant() const;
    QVariantList clipboardHistoryVariant() const;
    QVariantList sharedFilesVariant() const;
    QVariantList transferRecordsVariant() const;
    bool isTransferring() const { return transferProgress_.has_value(); }
    QString transferKindText() const;
    QString transferFileName() const;
    int transferPosition() const { return transferProgress_ ? transferProgress_->position : 0; }
    int transferCount() const { return transferProgress_ ? transferProgress_->count : 0; }
    int transferPercent() const { return transferProgress_ ? transferProgress_->percent.value_or(-1) : -1; }
    qint64 transferBytes() const { return transferProgress_ ? transferProgress_->bytes.value_or(-1) : -1; }
    qint64 transferTotalBytes() const { return transferProgress_ ? transferProgress_->totalBytes.value_or(-1) : -1; }
    double transferBytesPerSecond() const { return transferProgress_ ? transferProgress_->bytesPerSecond.value_or(-1) : -1; }
    QVariantList availableDisplaysVariant() const;
    QVariantMap displayStatsVariant() const;
    QString toastMessageText() const;

signals:
    void selectedTabChanged();
    void languageChanged();
    void settingsChanged();
    void binaryStatusChanged();
    void androidDevicesChanged();
    void selectedAndroidSerialChanged();
    void selectedScrcpyPresetChanged();
    void scrcpyAlwaysOnTopChanged();
    void activeMirrorSerialsChanged();
    void isRefreshingDevicesChanged();
    void isLogcatActiveChanged();
    void logcatLinesChanged();
    void logcatFilterChanged();
    void isServerRunningChanged();
    void activeServerPortChanged();
    void localIPv4Changed();
    void pairingQRImageChanged();
    void displayQRImageChanged();
    void companionPeersChanged();
    void pairedDevicesChanged();
    void notificationsChanged();
    void clipboardHistoryChanged();
    void sharedFilesChanged();
    void transferRecordsChanged();
    void transferProgressChanged();
    void availableDisplaysChanged();
    void isDisplayStreamingChanged();
    void displayStatsChanged();
    void hasScreenRecordingPermissionChanged();
    void toastMessageChanged();
    void noticeChanged();
    void toastIsErrorChanged();

private:
    std::string text(std::string_view en, std::string_view tr) const;
    std::string describe(const std::exception_ptr& error) const;
    void showError(const std::exception_ptr& error);
    // Runs `work` on the pool; its value goes to `done` on the UI thread, a thrown
    // error to `failed` (default: the error toast).
    template <class Work, class Done>
    void runInBackground(Work work, Done done, std::function<void(std::exception_ptr)> failed = {});
    void onUIThread(std::function<void()> action);
    // Runs `action` now on the UI thread, else queues it there.
    void onUIThreadSoon(std::function<void()> action);
    // PhoneEventListener: the coordinator's reports.
    void listChanged(PhoneEventList list) override;
    void clipboardReceived(const ClipboardSyncEntry& entry) override;
    void notificationReceived(const MirroredNotification& notification) override;
    void fileReceived(const LinkFileTransferRecord& record) override;
    void runURLCommand(const LinkURLCommand& command);
    void startBackgroundMonitors();
    void scheduleDevicePoll();
    void watchClipboard();
    std::string localHostName() const;
    void applyServerConfiguration(std::optional<std::string> hostName);
    // One file of a transfer batch: its name, its size when known (or how to ask for it
    // on the worker: the phone's file of a pull), and the adb run.
    struct PendingTransfer {
        std::string fileName;
        std::optional<std::int64_t> totalBytes;
        std::function<std::optional<std::int64_t>()> measure;
        std::function<LinkFileTransferRecord(const AndroidADBService::OutputHandler&,
                                             std::shared_ptr<QuorProcessCancellation>)>
            run;
    };
    // Sends each local file to the device with `send` (a push or an install); a file
    // that arrived is recorded as `direction`.
    using SendFile = std::function<void(AndroidADBService& adb, const std::string& serial, const std::filesystem::path& file,
                                        const AndroidADBService::OutputHandler& onOutput,
                                        std::shared_ptr<QuorProcessCancellation> cancellation)>;
    std::vector<PendingTransfer> sendingTransfers(const std::vector<std::filesystem::path>& files,
                                                  const AndroidDevice& device, TransferDirection direction,
                                                  SendFile send) const;
    // Runs the files one after another on the pool with live progress and cancel; each success
    // is recorded and goes to `succeeded` on the UI thread. One batch at a time: false (and a
    // toast) while another runs.
    bool runTransfers(TransferDirection kind, std::vector<PendingTransfer> transfers,
                      std::function<void(const LinkFileTransferRecord&)> succeeded);
    void setTransferProgress(std::optional<LinkTransferProgress> progress);
    void setIsServerRunning(bool running);
    void setActiveServerPort(std::uint16_t port);
    void setIsDisplayStreaming(bool streaming);
    void setHasScreenRecordingPermission(bool permitted);
    void setIsRefreshingDevices(bool refreshing);
    void setIsLogcatActive(bool active);
    void setActiveMirrorSerials(std::set<std::string> serials);
    void setDisplayStats(const WirelessDisplayStreamStats& stats);

    LinkStudioEnvironment environment_;
    std::shared_ptr<QuorAppLogger> logger_;
    LinkStore store_;
    // Before the server, which reports to it until it stops.
    PhoneEventCoordinator phoneEvents_;
    std::vector<LinkStoreLoadReport> storageWarnings_;
    bool storageNoticeDismissed_ = false;
    std::optional<std::chrono::steady_clock::time_point> pinPauseEnds_;
    QTimer pinPauseEndTimer_;
    std::unique_ptr<AndroidADBService> adbService_;
    std::unique_ptr<LinkCompanionServer> companionServer_;
    std::unique_ptr<WirelessDisplayStreamService> displayService_;

    LinkStudioTab selectedTab_ = LinkStudioTab::devices;
    QuorLanguage language_;
    LinkSettings settings_;
    AndroidBinaryStatus binaryStatus_;
    std::vector<AndroidDevice> androidDevices_;
    std::optional<std::string> selectedAndroidSerial_;
    ScrcpyPreset selectedScrcpyPreset_;
    bool scrcpyAlwaysOnTop_ = false;
    std::set<std::string> activeMirrorSerials_;
    bool isRefreshingDevices_ = false;
    bool isLogcatActive_ = false;
    std::vector<std::string> logcatLines_;
    std::string logcatFilter_;
    bool isServerRunning_ = false;
    std::uint16_t activeServerPort_ = 0;
    std::string localIPv4_;
    std::optional<QRCodeImage> pairingQRImage_;
    std::optional<QRCodeImage> displayQRImage_;
    std::vector<LinkSharedFileItem> sharedFiles_;
    std::optional<LinkTransferProgress> transferProgress_;
    std::shared_ptr<LinkTransferRun> transferRun_;
    std::uint64_t transferGeneration_ = 0;
    std::chrono::steady_clock::time_point lastTransferUpdate_;
    std::vector<DisplayTargetInfo> availableDisplays_;
    bool isDisplayStreaming_ = false;
    WirelessDisplayStreamStats displayStats_;
    bool hasScreenRecordingPermission_ = false;
    std::optional<std::string> toastMessage_;
    bool toastIsError_ = false;
    bool studioVisible_ = false;
    bool popoverVisible_ = false;
    bool awaitingURLConfirmation_ = false;
    std::int64_t lastObservedPasteboardCount_ = 0;
    std::string lastPushedClipboardSHA_;

    QTimer devicePollTimer_;
    QTimer clipboardWatchTimer_;
    QTimer toastClearTimer_;
    QThreadPool pool_;
    bool terminated_ = false;
};

}  // namespace corvane
