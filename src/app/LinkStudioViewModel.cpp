/*
 * Backs the studio window. It holds the Android device list, mirror sessions, file transfers,
 * logcat lines, clipboard and notification state, the companion server and the wireless display,
 * and exposes them as Qt properties with change signals. Slow work with adb, hashing and the
 * display runs on pool_ through runInBackground, and its results come back to the UI thread
 * through queued calls; callbacks from server and adb threads are routed the same way through
 * onUIThread or onUIThreadSoon. phoneEvents_ is built with the view model itself and records what
 * phones send. Timers drive device polling, clipboard watching, toast clearing and the end of a
 * PIN pause. prepareForTermination stops the services once, and the destructor then waits for the
 * pool.
 */
#include "app/LinkStudioViewModel.hpp"

#include "app/LinkTransferRun.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/companion/MacRemoteControlService.hpp"
#include "core/models/LinkModelsJson.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/app/QuorChecksum.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/LocalizedError.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/suite/QuorSuiteApp.hpp"

namespace corvane {
namespace {

// The value is wrapped in a one-element array and unwrapped again, so that bare scalars also
// convert, since a QJsonDocument holds only an array or object at top level.
QVariant toVariant(const nlohmann::json& value) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(linkjson::serialize(nlohmann::json::array({value}), false)))
        .array()
        .first()
        .toVariant();
}

template <class T>
QVariantList listVariant(const std::vector<T>& records) {
    QVariantList list;
    for (const auto& record : records) list.push_back(toVariant(record.toJSON()));
    return list;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A missing or unreadable file counts as 0 bytes rather than throwing.
std::int64_t fileSize(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

// The kit's streaming SHA-256 in chunks of 1 MiB; empty when the file cannot be read.
std::string fileSHA256(const std::filesystem::path& path) {
    // An empty string marks a failed read, and it is stored in the shared item as is.
    try {
        return QuorChecksum::sha256(path, 1024 * 1024);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Runs work on the pool and delivers its value to done on the UI thread. A throw goes to failed,
// or to an error toast when failed is empty. Both work and done capture by value, so the value is
// copied into the queued call. The lambdas hold this, which is why the destructor waits for the
// pool.
template <class Work, class Done>
void LinkStudioViewModel::runInBackground(Work work, Done done, std::function<void(std::exception_ptr)> failed) {
    pool_.start([this, work, done, failed] {
        try {
            auto value = work();
            onUIThread([done, value] { done(value); });
        } catch (...) {
            const auto error = std::current_exception();
            onUIThread([this, failed, error] {
                if (failed)
                    failed(error);
                else
                    showError(error);
            });
        }
    });
}

void LinkStudioViewModel::onUIThread(std::function<void()> action) {
    // A queued call on this object runs the action later, in this object's thread's event loop,
    // even when called from that thread.
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

// Unlike onUIThread, this runs at once when already on the view model's thread. So a caller on the
// UI thread sees the effect before it returns, and only other threads are queued.
void LinkStudioViewModel::onUIThreadSoon(std::function<void()> action) {
    if (QThread::currentThread() == thread())
        action();
    else
        onUIThread(std::move(action));
}

// Each member here uses members built before it: logger_ feeds store_ and the server options, and
// store_ feeds phoneEvents_ and settings_. So the class must declare them in this order.
LinkStudioViewModel::LinkStudioViewModel(LinkStudioEnvironment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      logger_(environment_.logger ? environment_.logger : QuorAppLogger::shared("Corvane")),
      store_(environment_.storeDirectory, logger_),
      phoneEvents_(store_, QuorSuiteTelemetryBus(environment_.suiteDirectory), *this),
      adbService_(std::make_unique<AndroidADBService>(environment_.adbOptions)),
      companionServer_(std::make_unique<LinkCompanionServer>(
          localHostName(), LinkSettings::defaultDownloadDirectoryPath(), true,
          LinkNetworkHelpers::generateSixDigitPIN(), LinkNetworkHelpers::generateSessionToken(),
          [this] {
              // The lambda copies the environment's server options and fills in the view model's
              // logger only when none was given.
              auto options = environment_.serverOptions;
              if (!options.logger) options.logger = logger_;
              return options;
          }())),
      displayService_(std::make_unique<WirelessDisplayStreamService>(environment_.displayOptions)),
      language_(QuorLanguage::current()),
      settings_(store_.loadSettings()),
      selectedScrcpyPreset_(settings_.defaultScrcpyPreset),
      localIPv4_(LinkNetworkHelpers::primaryLANIPv4()) {
    // At most four pool tasks run at once; further ones wait in the pool's queue.
    pool_.setMaxThreadCount(4);
    // Taking the current count as seen means clipboard content that was already there at start is
    // never pushed to phones.
    lastObservedPasteboardCount_ = environment_.pasteboard->changeCount();

    // Detected once here so that refreshAndroidDevices, just below, can already compare against a
    // known status.
    binaryStatus_ = adbService_->detectBinaries();
    // The first device listing waits on adb, so it starts before the rest of the start-up work.
    refreshAndroidDevices(true);
    // Left by a run that was killed while it saved; a live writer's files are locked and stay.
    store_.removeStaleTemporaries(std::chrono::system_clock::now());
    // The store logged each and moved the old files aside; the person is told too.
    storageWarnings_ = phoneEvents_.takeLoadReports();
    // Store reports are appended after the phone-event reports, and the first of the combined list
    // becomes the start-up toast below.
    for (auto& report : store_.takeLoadReports()) storageWarnings_.push_back(std::move(report));
    hasScreenRecordingPermission_ = WirelessDisplayStreamService::hasScreenRecordingPermission();
    companionServer_->setRecentNotifications(phoneEvents_.notifications());
    // The front entry of the history is taken as the latest clipboard. Its hash is kept so that
    // watchClipboard does not push the same text again.
    if (const auto history = phoneEvents_.clipboardHistory(); !history.empty()) {
        companionServer_->setLatestOutgoingClipboard(history.front().text);
        lastPushedClipboardSHA_ = QuorChecksum::sha256Hex(history.front().text);
    }
    // When the server is not started, the QR codes are still drawn, using the configured port.
    if (settings_.autoStartServer)
        startCompanionServer(true);
    else
        regenerateQRCodes();
    // Single-shot: each round re-arms the timer through scheduleDevicePoll, so the wait can change
    // between rounds as windows show and hide.
    devicePollTimer_.setSingleShot(true);
    devicePollTimer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&devicePollTimer_, &QTimer::timeout, this, [this] {
        phoneEvents_.refresh();
        // Devices are listed only when adb exists. Phone events refresh every round regardless.
        if (binaryStatus_.hasADB()) refreshAndroidDevices(true);
        scheduleDevicePoll();
    });
    connect(&clipboardWatchTimer_, &QTimer::timeout, this, &LinkStudioViewModel::watchClipboard);
    startBackgroundMonitors();
    // Queued, so the display listing starts once the event loop runs rather than inside the
    // constructor.
    onUIThread([this] { refreshAvailableDisplays(); });
    publishLiveTile();

    toastClearTimer_.setSingleShot(true);
    connect(&toastClearTimer_, &QTimer::timeout, this, [this] {
        toastMessage_.reset();
        emit toastMessageChanged();
    });
    // Runs after the toast timer is connected, so the warning toast also clears on time.
    if (!storageWarnings_.empty()) showToast(storageWarnings_.front().errorDescription(language_), true);
    pinPauseEndTimer_.setSingleShot(true);
    connect(&pinPauseEndTimer_, &QTimer::timeout, this, &LinkStudioViewModel::endPINPauseNotice);
}

LinkStudioViewModel::~LinkStudioViewModel() {
    // Stops timers, adb sessions, the display and the server first, so no new pool work is queued
    // by them.
    prepareForTermination();
    // Pool tasks capture this. Waiting here keeps them from touching members that are about to be
    // destroyed.
    waitForBackgroundWork();
    // Mirrors and the log stream end (and their handlers return) before the rest goes.
    adbService_.reset();
}

void LinkStudioViewModel::waitForBackgroundWork() { pool_.waitForDone(); }

// --- texts and errors ---

std::string LinkStudioViewModel::text(std::string_view en, std::string_view tr) const { return quorText(en, tr, language_); }

// Rethrows the stored exception to sort it by type: a LocalizedError in the current language, any
// other std::exception by what(), and anything else as a fixed text.
std::string LinkStudioViewModel::describe(const std::exception_ptr& error) const {
    try {
        std::rethrow_exception(error);
    } catch (const LocalizedError& localized) {
        return localized.errorDescription(language_);
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return text("Unknown error", "Bilinmeyen hata");
    }
}

void LinkStudioViewModel::showError(const std::exception_ptr& error) { showToast(describe(error), true); }

// The environment's host name wins. Otherwise the machine's name is used, and an empty one becomes
// "PC".
std::string LinkStudioViewModel::localHostName() const {
    if (!environment_.hostName.empty()) return environment_.hostName;
    const auto name = QSysInfo::machineHostName().toStdString();
    return name.empty() ? std::string("PC") : name;
}

// --- lifecycle ---

void LinkStudioViewModel::setSelectedTab(LinkStudioTab tab) {
    // Setting the current tab again emits nothing.
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}

// Showing the window rechecks screen recording permission, lists devices silently and relists
// displays. Hiding only lengthens the poll interval through scheduleDevicePoll.
void LinkStudioViewModel::setStudioWindowVisible(bool visible) {
    studioVisible_ = visible;
    if (visible) {
        setHasScreenRecordingPermission(WirelessDisplayStreamService::hasScreenRecordingPermission());
        refreshAndroidDevices(true);
        onUIThread([this] { refreshAvailableDisplays(); });
    }
    scheduleDevicePoll();
}

void LinkStudioViewModel::setPopoverVisible(bool visible) {
    // Same as the window, without the permission and display checks.
    popoverVisible_ = visible;
    if (visible) refreshAndroidDevices(true);
    scheduleDevicePoll();
}

void LinkStudioViewModel::setLanguage(QuorLanguage language) {
    // Both notices and the toast depend on the language, so noticeChanged is emitted as well as
    // languageChanged.
    language_ = language;
    QuorLanguage::setCurrent(language);
    emit languageChanged();
    emit noticeChanged();
    showToast(text("Language updated to English", "Dil Türkçe olarak güncellendi"), false);
}

// A running PIN pause takes precedence over storage warnings. Otherwise all warnings are joined
// with line breaks until the person dismisses them.
std::optional<std::string> LinkStudioViewModel::noticeMessage() const {
    if (pinPauseEnds_) {
        // Clamped at zero, so a timer that fires late never shows a negative time left.
        const auto left = std::max(*pinPauseEnds_ - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
        return LinkCompanionServer::pinLoginPauseText(left, language_);
    }
    if (storageWarnings_.empty() || storageNoticeDismissed_) return std::nullopt;
    std::string lines;
    for (const auto& report : storageWarnings_) {
        if (!lines.empty()) lines += "\n";
        lines += report.errorDescription(language_);
    }
    return lines;
}

// Dismissing ends the PIN pause notice if one is shown. Only when none is shown does it hide the
// storage warnings.
void LinkStudioViewModel::dismissNotice() {
    if (pinPauseEnds_)
        endPINPauseNotice();
    else if (!storageWarnings_.empty() && !storageNoticeDismissed_) {
        storageNoticeDismissed_ = true;
        emit noticeChanged();
    }
}

// Called on the UI thread by the server callback. A later pause replaces the end time and restarts
// the timer.
void LinkStudioViewModel::pinLoginPaused(std::chrono::steady_clock::duration pause) {
    pinPauseEnds_ = std::chrono::steady_clock::now() + pause;
    // Rounded up to whole milliseconds, so the notice never ends before the pause does. For
    // example, 1.5 ms becomes 2 ms.
    pinPauseEndTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(pause));
    // The log line is always in English, whatever language the window shows.
    logger_->warn(LinkCompanionServer::pinLoginPauseText(pause, QuorLanguage::en), "companion");
    emit noticeChanged();
}

void LinkStudioViewModel::endPINPauseNotice() {
    // Also called from the timeout and when a new PIN is made, so stopping the timer comes before
    // the check for an active pause.
    pinPauseEndTimer_.stop();
    if (!pinPauseEnds_) return;
    pinPauseEnds_.reset();
    emit noticeChanged();
}

// The message is always re-emitted, even if it is the same text, so a repeated toast still shows.
void LinkStudioViewModel::showToast(const std::string& message, bool isError) {
    toastMessage_ = message;
    emit toastMessageChanged();
    if (toastIsError_ != isError) {
        toastIsError_ = isError;
        emit toastIsErrorChanged();
    }
    // A newer toast always gets its full time.
    toastClearTimer_.start(environment_.toastDuration);
}

void LinkStudioViewModel::publishLiveTile() {
    // After termination the phone-event coordinator is closed, so the tile is left as it was.
    if (terminated_) return;
    phoneEvents_.setAndroidDevices(androidDevices_, static_cast<int>(activeMirrorSerials_.size()));
    phoneEvents_.setServerRunning(isServerRunning_);
    phoneEvents_.setDisplayStreaming(isDisplayStreaming_);
}

void LinkStudioViewModel::startBackgroundMonitors() {
    devicePollTimer_.stop();
    clipboardWatchTimer_.stop();
    // The clipboard timer repeats at a fixed interval, while device polling is re-armed round by
    // round.
    clipboardWatchTimer_.start(environment_.clipboardWatchInterval);
    scheduleDevicePoll();
}

void LinkStudioViewModel::scheduleDevicePoll() {
    // No rounds are scheduled after termination. The stopped timer stays stopped.
    if (terminated_) return;
    // A visible window or popover uses the visible interval, and the hidden interval is used only
    // when both are closed.
    const auto interval = (studioVisible_ || popoverVisible_) ? environment_.visiblePollInterval
                                                              : environment_.hiddenPollInterval;
    // A shorter wait takes effect at once; a longer one after the round that is due.
    if (!devicePollTimer_.isActive() || devicePollTimer_.remainingTimeAsDuration() > interval)
        devicePollTimer_.start(interval);
}

// Runs on each clipboard timer tick. It pushes text that is new since the last look, only while
// auto-sync and the server are on.
void LinkStudioViewModel::watchClipboard() {
    if (!settings_.autoSyncClipboard || !isServerRunning_) return;
    auto& pasteboard = *environment_.pasteboard;
    const auto count = pasteboard.changeCount();
    if (count == lastObservedPasteboardCount_) return;
    // The count is recorded before the checks below, so content that is skipped is not examined
    // again until the clipboard changes.
    lastObservedPasteboardCount_ = count;
    const auto types = pasteboard.types();
    // Content offered with a concealed type, such as a password manager's secret hint, is never
    // sent.
    if (std::any_of(types.begin(), types.end(), [](const std::string& type) { return LinkPasteboard::isConcealedType(type); }))
        return;
    const auto current = pasteboard.text();
    if (!current || current->empty()) return;
    // Text that was just pushed, or just received from a phone, has the stored hash, so it is not
    // echoed back.
    if (QuorChecksum::sha256Hex(*current) == lastPushedClipboardSHA_) return;
    pushMacClipboardToPhone(*current);
}

// Only the connect-device command is acted on. Every command is logged, and any other kind returns
// right after its log line.
void LinkStudioViewModel::handleSuiteCommand(const QuorSuiteCommandEnvelope& envelope) {
    logger_->info("Received suite command " + std::string(envelope.kind.rawValue()) + " from " +
                      std::string(envelope.sourceApp.rawValue()),
                  "suite");
    if (!(envelope.kind == QuorSuiteCommandKind::linkConnectDevice())) return;
    const std::string payload = envelope.payload ? text::trim(*envelope.payload) : std::string();
    // An empty payload just shows the devices and lists them silently.
    if (payload.empty()) {
        setSelectedTab(LinkStudioTab::devices);
        refreshAndroidDevices(true);
    } else if (payload.find(':') != std::string::npos) {
        connectWirelessADB(payload);
        setSelectedTab(LinkStudioTab::devices);
    } else {
        // Anything else is treated as a serial. It is mirrored only if it is listed and ready;
        // otherwise the companion tab is shown instead.
        const auto ready = readyAndroidDevices();
        const auto device =
            std::find_if(ready.begin(), ready.end(), [&](const AndroidDevice& d) { return d.serial == payload; });
        if (device != ready.end())
            launchMirror(*device);
        else
            setSelectedTab(LinkStudioTab::companion);
    }
    // Every branch ends by asking for the studio window.
    if (onOpenStudioRequested) onOpenStudioRequested();
}

void LinkStudioViewModel::handleURLCommand(const LinkURLCommand& command) {
    logger_->info("Handling URL command: " + command.description(), "url");
    using Kind = LinkURLCommand::Kind;
    // Asking about a stream that runs already would be asking about nothing: start does
    // nothing then and toggle stops it.
    const bool displayRuns =
        isDisplayStreaming_ && (command.kind() == Kind::displayStart || command.kind() == Kind::displayToggle);
    // With no interaction monitor, the person counts as not interacting.
    const bool interacting = environment_.isUserInteracting && environment_.isUserInteracting();
    if (displayRuns || !command.needsConfirmation(interacting)) {
        runURLCommand(command);
        return;
    }
    // Only one question is asked at a time. A command that needs confirmation while another waits,
    // or when no one can be asked, is dropped and logged.
    if (awaitingURLConfirmation_ || !environment_.confirmURLCommand) {
        logger_->warn(std::string(awaitingURLConfirmation_ ? "URL command dropped while another waits for an answer: "
                                                           : "URL command refused, nobody to ask: ") +
                          command.description(),
                      "url");
        return;
    }
    awaitingURLConfirmation_ = true;
    // The question is about starting: a stream that began meanwhile must not be stopped by the answer.
    const LinkURLCommand asked = command.kind() == Kind::displayToggle ? LinkURLCommand::displayStart() : command;
    // The QPointer turns null if the view model is destroyed before the answer arrives, and the
    // answer is then ignored.
    QPointer<LinkStudioViewModel> self(this);
    environment_.confirmURLCommand(asked, language_, [self, asked](bool allowed) {
        if (!self) return;
        self->awaitingURLConfirmation_ = false;
        self->logger_->info(std::string(allowed ? "URL command allowed: " : "URL command refused: ") + asked.description(),
                            "url");
        // A command allowed after termination is not run.
        if (allowed && !self->terminated_) self->runURLCommand(asked);
    });
}

void LinkStudioViewModel::runURLCommand(const LinkURLCommand& command) {
    using Kind = LinkURLCommand::Kind;
    switch (command.kind()) {
        case Kind::open:
            // An unknown tab word still opens the studio, on the tab already selected.
            if (command.tab())
                if (const auto tab = studioTabFromURLWord(*command.tab())) setSelectedTab(*tab);
            if (onOpenStudioRequested) onOpenStudioRequested();
            break;
        case Kind::mirror: {
            const auto ready = readyAndroidDevices();
            const auto device = std::find_if(ready.begin(), ready.end(), [&](const AndroidDevice& d) {
                // Without a serial in the URL, the first ready device is mirrored.
                return !command.serial() || d.serial == *command.serial();
            });
            if (device != ready.end()) {
                launchMirror(*device);
            } else {
                setSelectedTab(LinkStudioTab::devices);
                if (onOpenStudioRequested) onOpenStudioRequested();
                refreshAndroidDevices(false);
            }
            break;
        }
        case Kind::pair:
            setSelectedTab(LinkStudioTab::companion);
            // Pairing needs the server, so it is started silently if it is not running.
            if (!isServerRunning_) startCompanionServer(true);
            if (onOpenStudioRequested) onOpenStudioRequested();
            break;
        case Kind::clipboardPush: pushMacClipboardToPhone(); break;
        case Kind::clipboardPull: pullLatestPhoneClipboardToMac(); break;
        case Kind::displayToggle: toggleWirelessDisplay(); break;
        case Kind::displayStart:
            // Start and stop act only when the stream is not already in that state.
            if (!isDisplayStreaming_) startWirelessDisplay();
            break;
        case Kind::displayStop:
            if (isDisplayStreaming_) stopWirelessDisplay();
            break;
    }
}

void LinkStudioViewModel::prepareForTermination() {
    // Runs once. The destructor calls it again, and terminated_ makes that a no-op.
    if (terminated_) return;
    // A long transfer would hold up the end; what it left undone is not recorded.
    if (transferRun_) transferRun_->cancel();
    devicePollTimer_.stop();
    clipboardWatchTimer_.stop();
    adbService_->stopLogcat();
    adbService_->stopAllScrcpy();
    // The display first: its frames go to the server.
    displayService_->stop();
    companionServer_->stop();
    // Set last, so the services stop while the guards in publishLiveTile and refreshAndroidDevices
    // still allow their final updates.
    phoneEvents_.close();
    terminated_ = true;
}

// --- derived values ---

std::vector<AndroidDevice> LinkStudioViewModel::readyAndroidDevices() const {
    // Keeps listing order and keeps only devices whose state is ready.
    std::vector<AndroidDevice> ready;
    std::copy_if(androidDevices_.begin(), androidDevices_.end(), std::back_inserter(ready),
                 [](const AndroidDevice& device) { return device.state.isReady(); });
    return ready;
}

std::vector<CompanionPeer> LinkStudioViewModel::activeCompanionPeers() const { return phoneEvents_.activePhones(); }

std::optional<AndroidDevice> LinkStudioViewModel::selectedAndroidDevice() const {
    // The selected serial wins if it is listed. Otherwise the first listed device is returned,
    // ready or not, and nothing is returned only when the list is empty.
    if (selectedAndroidSerial_)
        for (const auto& device : androidDevices_)
            if (device.serial == *selectedAndroidSerial_) return device;
    if (androidDevices_.empty()) return std::nullopt;
    return androidDevices_.front();
}

int LinkStudioViewModel::unreadNotificationCount() const { return phoneEvents_.unreadNotificationCount(); }

std::string LinkStudioViewModel::pairingURLString() const {
    // While running, the bound port is used, which may differ after a fallback. Otherwise the
    // configured port is used.
    const auto port = isServerRunning_ ? activeServerPort_ : settings_.serverPort;
    std::string url = "http://" + localIPv4_ + ":" + std::to_string(port) + "/";
    if (settings_.requireAuthentication) url += "?token=" + settings_.sessionToken;
    return url;
}

// Same address and port rule as the pairing URL, with the /display path.
std::string LinkStudioViewModel::displayViewerURLString() const {
    const auto port = isServerRunning_ ? activeServerPort_ : settings_.serverPort;
    std::string url = "http://" + localIPv4_ + ":" + std::to_string(port) + "/display";
    if (settings_.requireAuthentication) url += "?token=" + settings_.sessionToken;
    return url;
}

// --- Android devices and mirroring ---

void LinkStudioViewModel::refreshAndroidDevices(bool silent) {
    if (terminated_) return;
    // The binaries are checked on every call, so installing or removing adb shows up without a
    // restart.
    const auto status = adbService_->detectBinaries();
    if (!(status == binaryStatus_)) {
        binaryStatus_ = status;
        emit binaryStatusChanged();
    }
    if (!binaryStatus_.hasADB()) {
        // Without adb the list is emptied, but mirror serials still come from the service, since a
        // mirror may still be running.
        if (!androidDevices_.empty()) {
            androidDevices_.clear();
            emit androidDevicesChanged();
        }
        setActiveMirrorSerials(adbService_->activeMirrorSerials());
        publishLiveTile();
        return;
    }
    // One listing at a time. A call made while one runs is dropped, and its silent flag with it.
    if (isRefreshingDevices_) return;
    setIsRefreshingDevices(true);
    using Listing = std::pair<std::vector<AndroidDevice>, std::set<std::string>>;
    runInBackground(
        [adb = adbService_.get()] { return Listing{adb->listDevices(true), adb->activeMirrorSerials()}; },
        [this, silent](const Listing& listing) {
            // Most polls find what the last one found: nothing to redraw then.
            if (listing.first != androidDevices_) {
                androidDevices_ = listing.first;
                emit androidDevicesChanged();
            }
            setActiveMirrorSerials(listing.second);
            setIsRefreshingDevices(false);

            const bool selectionListed =
                selectedAndroidSerial_ &&
                std::any_of(androidDevices_.begin(), androidDevices_.end(),
                            [&](const AndroidDevice& d) { return d.serial == *selectedAndroidSerial_; });
            // When the selected device disappears, the selection moves to the first ready device,
            // else to the first listed one, else to none.
            if (!selectionListed) {
                const auto ready = std::find_if(androidDevices_.begin(), androidDevices_.end(),
                                                [](const AndroidDevice& d) { return d.state.isReady(); });
                if (ready != androidDevices_.end())
                    setSelectedAndroidSerial(ready->serial);
                else if (!androidDevices_.empty())
                    setSelectedAndroidSerial(androidDevices_.front().serial);
                else
                    setSelectedAndroidSerial(std::nullopt);
            }

            // Each ready device is remembered as "adb:<serial>", with its Wi-Fi address when
            // known, else the serial as the address.
            std::vector<PairedDeviceRecord> sightings;
            for (const auto& device : androidDevices_) {
                if (!device.state.isReady()) continue;
                sightings.emplace_back("adb:" + device.serial, device.displayName(),
                                       text::trim("Android " + device.androidVersion.value_or("")),
                                       device.wifiIP.value_or(device.serial), std::chrono::system_clock::now());
            }
            phoneEvents_.rememberDevices(sightings);
            publishLiveTile();
            // A count is shown only for listings that a person asked for.
            if (!silent)
                showToast(text("Found " + std::to_string(androidDevices_.size()) + " Android device(s)",
                               std::to_string(androidDevices_.size()) + " Android cihaz bulundu"),
                          false);
        },
        [this, silent](std::exception_ptr error) {
            // The refreshing flag is cleared on failure too, or every later refresh would be
            // dropped at the guard above.
            setIsRefreshingDevices(false);
            if (!silent) showError(error);
        });
}

void LinkStudioViewModel::redetectBinaries() {
    // Unlike refreshAndroidDevices, this always emits, so the view redraws even when nothing
    // changed.
    binaryStatus_ = adbService_->detectBinaries();
    emit binaryStatusChanged();
    if (binaryStatus_.hasADB())
        refreshAndroidDevices(false);
    else
        showToast(text("adb still not detected in PATH or Android SDK.", "adb henüz PATH veya Android SDK'da bulunamadı."),
                  true);
}

void LinkStudioViewModel::launchMirror(const AndroidDevice& device) {
    // A missing tool and a device that is not ready are both reported, and nothing is launched for
    // them.
    if (!binaryStatus_.hasScrcpy()) {
        showToast(text("scrcpy is not installed. Install it with your package manager, for example: sudo apt install scrcpy",
                       "scrcpy kurulu değil. Paket yöneticinizle kurun, örneğin: sudo apt install scrcpy"),
                  true);
        return;
    }
    if (!device.state.isReady()) {
        showToast(text("Device must be authorized and online before mirroring.",
                       "Yansıtma için cihaz yetkili ve çevrimiçi olmalı."),
                  true);
        return;
    }
    ScrcpyLaunchOptions options;
    options.windowTitle = "Corvane \u00B7 " + device.displayName();
    options.alwaysOnTop = scrcpyAlwaysOnTop_;
    std::vector<std::string> arguments;
    try {
        arguments = adbService_->launchScrcpy(
            device.serial, selectedScrcpyPreset_, options, [this](const std::string& serial, std::int32_t status) {
                onUIThread([this, serial, status] {
                    auto serials = activeMirrorSerials_;
                    serials.erase(serial);
                    setActiveMirrorSerials(std::move(serials));
                    publishLiveTile();
                    logger_->info("scrcpy session ended for " + serial + " (exit " + std::to_string(status) + ")",
                                  "scrcpy");
                });
            });
    } catch (...) {
        showError(std::current_exception());
        return;
    }
    // The set is copied, changed and handed to the setter, which compares it with the old set and
    // emits only when it differs.
    auto serials = activeMirrorSerials_;
    serials.insert(device.serial);
    setActiveMirrorSerials(std::move(serials));
    std::string joined;
    // The arguments are joined with single spaces for the log. For example, {"-s","ABC"} becomes
    // "-s ABC".
    for (const auto& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
    logger_->info("Launched scrcpy for " + device.serial + ": " + joined, "scrcpy");
    publishLiveTile();
    const auto name = device.displayName();
    const auto preset = selectedScrcpyPreset_.localizedTitle(language_);
    showToast(text("Mirroring " + name + " (" + preset + ")", name + " yansıtılıyor (" + preset + ")"), false);
}

void LinkStudioViewModel::stopMirror(const std::string& serial) {
    adbService_->stopScrcpy(serial);
    auto serials = activeMirrorSerials_;
    serials.erase(serial);
    setActiveMirrorSerials(std::move(serials));
    publishLiveTile();
    showToast(text("Mirror session stopped", "Yansıtma oturumu durduruldu"), false);
}

void LinkStudioViewModel::pairWirelessADB(const std::string& address, const std::string& code,
                                          const std::string& connectAddress) {
    using Outputs = std::pair<std::string, std::string>;
    runInBackground(
        [adb = adbService_.get(), address, code, connect = text::trim(connectAddress)] {
            Outputs outputs{adb->pairWireless(address, code), {}};
            if (!connect.empty()) outputs.second = adb->connectWireless(connect);
            return outputs;
        },
        [this](const Outputs& outputs) {
            logger_->info("Wireless ADB pair: " + outputs.first + " " + outputs.second, "adb");
            showToast(text("Wireless ADB paired successfully!", "Kablosuz ADB eşleşmesi başarılı!"), false);
            refreshAndroidDevices(true);
        });
}

void LinkStudioViewModel::connectWirelessADB(const std::string& address) {
    runInBackground([adb = adbService_.get(), address] { return adb->connectWireless(address); },
                    [this](const std::string& output) {
                        logger_->info("Wireless ADB connect: " + output, "adb");
                        showToast(output, false);
                        refreshAndroidDevices(true);
                    });
}

void LinkStudioViewModel::disconnectWirelessADB(const std::string& serial) {
    runInBackground([adb = adbService_.get(), serial] { return adb->disconnectWireless(serial); },
                    [this](const std::string& output) {
                        // An empty adb output still gives a toast, "Disconnected", which is in
                        // English only.
                        showToast(output.empty() ? std::string("Disconnected") : output, false);
                        refreshAndroidDevices(true);
                    });
}

void LinkStudioViewModel::switchDeviceToWiFi(const std::string& serial) {
    showToast(text("Switching device to Wi-Fi ADB (port 5555)...", "Cihaz Wi-Fi ADB moduna geçiriliyor (port 5555)..."),
              false);
    // Switches to the fixed wifiADBPort and returns the address to connect to, which the toast and
    // log show.
    runInBackground([adb = adbService_.get(), serial] { return adb->switchUSBToWiFi(serial, wifiADBPort); },
                    [this, serial](const std::string& address) {
                        logger_->info("Switched " + serial + " to Wi-Fi ADB at " + address, "adb");
                        showToast(text("Connected wirelessly at " + address + " \u2014 you can unplug USB!",
                                       address + " üzerinden kablosuz bağlandı \u2014 USB'yi çıkarabilirsiniz!"),
                                  false);
                        refreshAndroidDevices(true);
                    });
}

void LinkStudioViewModel::installAPKFiles(const std::vector<std::filesystem::path>& files, const AndroidDevice& device) {
    std::vector<std::filesystem::path> apks;
    // The extension is compared case-insensitively, so ".APK" counts. Other files are dropped
    // without notice when at least one .apk remains.
    std::copy_if(files.begin(), files.end(), std::back_inserter(apks), [](const std::filesystem::path& file) {
        return text::equalsIgnoringAsciiCase(file.extension().string(), ".apk");
    });
    if (apks.empty()) {
        showToast(text("Please drop a valid .apk file.", "Lütfen geçerli bir .apk dosyası bırakın."), true);
        return;
    }
    auto transfers = sendingTransfers(apks, device, TransferDirection::apkInstall,
                                      [](AndroidADBService& adb, const std::string& serial, const std::filesystem::path& apk,
                                         const AndroidADBService::OutputHandler& onOutput,
                                         std::shared_ptr<QuorProcessCancellation> cancellation) {
                                          adb.installAPK(serial, apk, onOutput, std::move(cancellation));
                                      });
    const auto first = apks.front().filename().string();
    // runTransfers returns false when another run is active and has already said so, so the
    // "Installing" toast is shown only for a started run.
    if (!runTransfers(TransferDirection::apkInstall, std::move(transfers),
                      [this, name = device.displayName()](const LinkFileTransferRecord& record) {
                          showToast(text("Installed " + record.fileName + " on " + name,
                                         record.fileName + " yüklendi (" + name + ")"),
                                    false);
                      }))
        return;
    showToast(text("Installing " + first + "...", first + " yükleniyor..."), false);
}

void LinkStudioViewModel::captureAndroidScreenshot(const AndroidDevice& device) {
    // The clipboard lives on the UI thread: the service hands the PNG over and
    // it is placed there with the result (waiting for the UI thread from the
    // pool could deadlock a shutdown that waits for the pool).
    using Capture = std::pair<AndroidScreenshotResult, std::string>;
    runInBackground(
        [adb = adbService_.get(), serial = device.serial] {
            Capture capture;
            // The PNG is copied inside the callback because the view it gets may not outlive the
            // call. Returning true lets the capture go on.
            capture.first = adb->captureScreenshot(serial, true, [&capture](std::string_view png) {
                capture.second.assign(png);
                return true;
            });
            return capture;
        },
        [this, serial = device.serial](const Capture& capture) {
            // The clipboard is written here on the UI thread. An empty capture leaves the
            // clipboard alone, but the toast still claims it was copied.
            if (!capture.second.empty()) environment_.pasteboard->setPNG(capture.second);
            const auto& result = capture.first;
            // Without a saved path, the toast names a default file name.
            const auto fileName = result.savedURL ? result.savedURL->filename().string() : std::string("screenshot.png");
            logger_->info("Captured Android screenshot from " + serial + ": " + fileName, "adb");
            showToast(text("Saved " + fileName + " to Desktop & copied to Clipboard",
                           fileName + " Masaüstüne kaydedildi ve Panoya kopyalandı"),
                      false);
        });
}

void LinkStudioViewModel::sendAndroidKey(AndroidHardwareKey key, const AndroidDevice& device) {
    runInBackground(
        [adb = adbService_.get(), serial = device.serial, key] {
            // The value returned is only there because runInBackground needs one. The success
            // handler does nothing.
            adb->sendHardwareKey(serial, key);
            return true;
        },
        [](bool) {});
}

std::vector<LinkStudioViewModel::PendingTransfer> LinkStudioViewModel::sendingTransfers(
    const std::vector<std::filesystem::path>& files, const AndroidDevice& device, TransferDirection direction,
    SendFile send) const {
    // Each file's size is read now for the progress, so no measure function is set. The closure
    // sends the file, then builds the history record with the size read again.
    std::vector<PendingTransfer> transfers;
    for (const auto& file : files)
        transfers.push_back({file.filename().string(), fileSize(file), {},
                             [adb = adbService_.get(), file, direction, send, serial = device.serial,
                              name = device.displayName()](const AndroidADBService::OutputHandler& onOutput,
                                                           std::shared_ptr<QuorProcessCancellation> cancellation) {
                                 send(*adb, serial, file, onOutput, std::move(cancellation));
                                 // The record is made only after send returns, so a throw skips it
                                 // and runTransfers reports the error instead.
                                 return LinkFileTransferRecord(Uuid::random(), file.filename().string(), file.string(),
                                                               fileSize(file), name, direction, std::nullopt, false,
                                                               std::chrono::system_clock::now());
                             }});
    return transfers;
}

void LinkStudioViewModel::pushFiles(const std::vector<std::filesystem::path>& files, const AndroidDevice& device) {
    // An empty list does nothing, which also keeps runTransfers from reading the front of an empty
    // batch.
    if (files.empty()) return;
    auto transfers = sendingTransfers(files, device, TransferDirection::adbPush,
                                      [](AndroidADBService& adb, const std::string& serial, const std::filesystem::path& file,
                                         const AndroidADBService::OutputHandler& onOutput,
                                         std::shared_ptr<QuorProcessCancellation> cancellation) {
                                          adb.pushFile(serial, file, "/sdcard/Download/", onOutput, std::move(cancellation));
                                      });
    if (!runTransfers(TransferDirection::adbPush, std::move(transfers), [this](const LinkFileTransferRecord& record) {
            showToast(text("Pushed " + record.fileName, record.fileName + " gönderildi"), false);
        }))
        return;
    const auto count = std::to_string(files.size());
    showToast(text("Pushing " + count + " file(s) to /sdcard/Download/...",
                   count + " dosya /sdcard/Download/ içine gönderiliyor..."),
              false);
}

void LinkStudioViewModel::pullRemoteFile(const std::string& remotePath, const AndroidDevice& device) {
    const auto path = text::trim(remotePath);
    if (path.empty()) {
        showToast(text("Enter a remote Android file path (e.g. /sdcard/Download/photo.jpg)",
                       "Uzak Android dosya yolu girin (örn. /sdcard/Download/foto.jpg)"),
                  true);
        return;
    }
    std::vector<PendingTransfer> transfers;
    const auto slash = path.find_last_of('/');
    // The shown name is the part after the last slash. "/sdcard/Download/photo.jpg" shows as
    // "photo.jpg", while a path without a slash or ending in one shows whole.
    const auto shownName = slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
    transfers.push_back({shownName, std::nullopt,
                         // The size only adds bytes and rate to the progress; the pull reports adb's own failure.
                         [adb = adbService_.get(), serial = device.serial, path]() -> std::optional<std::int64_t> {
                             try {
                                 return adb->remoteFileSize(serial, path);
                             } catch (const std::exception&) {
                                 return std::nullopt;
                             }
                         },
                         [adb = adbService_.get(), serial = device.serial, path,
                          folder = std::filesystem::path(settings_.downloadDirectory), name = device.displayName()](
                             const AndroidADBService::OutputHandler& onOutput,
                             std::shared_ptr<QuorProcessCancellation> cancellation) {
                             // The local path comes from the pull itself, so the record names the
                             // file as saved in the download folder.
                             const auto local = adb->pullFile(serial, path, folder, onOutput, std::move(cancellation));
                             return LinkFileTransferRecord(Uuid::random(), local.filename().string(), local.string(),
                                                           fileSize(local), name, TransferDirection::adbPull,
                                                           std::nullopt, false, std::chrono::system_clock::now());
                         }});
    runTransfers(TransferDirection::adbPull, std::move(transfers), [this](const LinkFileTransferRecord& record) {
        showToast(text("Pulled " + record.fileName + " to Corvane downloads", record.fileName + " indirildi"), false);
    });
}

// Runs a batch one file at a time on the pool. It returns false without starting when a run is
// active. The batch must not be empty, since its first entry is shown at once.
bool LinkStudioViewModel::runTransfers(TransferDirection kind, std::vector<PendingTransfer> transfers,
                                       std::function<void(const LinkFileTransferRecord&)> succeeded) {
    if (transferRun_) {
        showToast(text("Another transfer is running. Wait for it or cancel it.",
                       "Başka bir aktarım sürüyor. Bitmesini bekleyin veya iptal edin."),
                  true);
        return false;
    }
    // Each batch gets a number. Late queued updates or the end of an older batch compare it and
    // are ignored.
    const auto generation = ++transferGeneration_;
    // News comes from adb's reader threads; the UI thread takes it at most once per
    // interval, the last state included. Only the newest batch may change the state.
    auto run = std::make_shared<LinkTransferRun>(kind, static_cast<int>(transfers.size()), [this, generation] {
        onUIThread([this, generation] {
            // The wait keeps updates at least transferUpdateInterval apart. With a 200 ms interval
            // and 50 ms since the last update, it waits 150 ms.
            const auto since = std::chrono::steady_clock::now() - lastTransferUpdate_;
            const auto wait = std::max(std::chrono::milliseconds(0),
                                       transferUpdateInterval -
                                           std::chrono::duration_cast<std::chrono::milliseconds>(since));
            QTimer::singleShot(wait, this, [this, generation] {
                // take() is read when the timer fires, so it carries the newest state, not the
                // state at notification time.
                if (generation != transferGeneration_ || !transferRun_) return;
                lastTransferUpdate_ = std::chrono::steady_clock::now();
                setTransferProgress(transferRun_->take());
            });
        });
    });
    transferRun_ = run;
    // Shown at once, before the pool picks the work up.
    setTransferProgress(LinkTransferProgress{kind, transfers.front().fileName, 1, static_cast<int>(transfers.size()),
                                             std::nullopt, transfers.front().totalBytes, std::nullopt, std::nullopt});
    pool_.start([this, run, generation, transfers = std::move(transfers), succeeded = std::move(succeeded)] {
        std::optional<std::string> cancelledName;
        for (std::size_t index = 0; index < transfers.size(); ++index) {
            const auto& transfer = transfers[index];
            // A known size is used as is. Otherwise the measure function is called if there is
            // one, here on the pool thread. With neither, the size stays unknown.
            const auto totalBytes = transfer.totalBytes || !transfer.measure ? transfer.totalBytes : transfer.measure();
            auto token = run->begin(static_cast<int>(index) + 1, transfer.fileName, totalBytes);
            // A null token means the run was cancelled before this file started.
            if (!token) {
                cancelledName = transfer.fileName;
                break;
            }
            try {
                const auto record = transfer.run(run->outputHandler(), std::move(token));
                // Each success is recorded and announced on the UI thread in order. A failure
                // shows an error, and the batch goes on with the next file.
                onUIThread([this, record, succeeded] {
                    phoneEvents_.recordTransfer(record);
                    succeeded(record);
                });
            } catch (...) {
                // A cancelled run is no failure of the tool: it is reported once, below.
                if (run->isCancelled()) {
                    cancelledName = transfer.fileName;
                    break;
                }
                onUIThread([this, error = std::current_exception()] { showError(error); });
            }
        }
        onUIThread([this, generation, cancelledName] {
            // Only the current batch clears the run and its progress, so an older batch's end
            // cannot wipe a newer one.
            if (generation != transferGeneration_) return;
            transferRun_.reset();
            setTransferProgress(std::nullopt);
            if (cancelledName)
                showToast(text("Transfer of " + *cancelledName + " cancelled",
                               *cancelledName + " aktarımı iptal edildi"),
                          false);
        });
    });
    return true;
}

void LinkStudioViewModel::cancelTransfer() {
    // Only flags the run. Files already finished stay recorded, and the pool task reports the
    // cancel.
    if (transferRun_) transferRun_->cancel();
}

void LinkStudioViewModel::setTransferProgress(std::optional<LinkTransferProgress> progress) {
    // Equal progress emits nothing, so repeated identical updates do not redraw.
    if (progress == transferProgress_) return;
    transferProgress_ = std::move(progress);
    emit transferProgressChanged();
}

QString LinkStudioViewModel::transferKindText() const {
    return transferProgress_ ? qs(std::string(rawValue(transferProgress_->kind))) : QString();
}

QString LinkStudioViewModel::transferFileName() const {
    return transferProgress_ ? qs(transferProgress_->fileName) : QString();
}

void LinkStudioViewModel::toggleLogcat(const AndroidDevice& device) {
    if (isLogcatActive_) {
        adbService_->stopLogcat();
        setIsLogcatActive(false);
        return;
    }
    // The old lines are cleared before starting, so a failed start leaves an empty view.
    logcatLines_.clear();
    emit logcatLinesChanged();
    try {
        adbService_->startLogcat(
            device.serial, logcatFilter_,
            [this](const std::vector<std::string>& lines) {
                onUIThread([this, lines] {
                    logcatLines_.insert(logcatLines_.end(), lines.begin(), lines.end());
                    // Only the newest maxLogcatLines lines are kept. For example, if the buffer is
                    // 30 over the limit after a batch, the oldest 30 are erased.
                    if (logcatLines_.size() > maxLogcatLines)
                        logcatLines_.erase(logcatLines_.begin(),
                                           logcatLines_.begin() + static_cast<std::ptrdiff_t>(logcatLines_.size() - maxLogcatLines));
                    emit logcatLinesChanged();
                });
            },
            [this](int) { onUIThread([this] { setIsLogcatActive(false); }); });
    } catch (...) {
        showError(std::current_exception());
        return;
    }
    setIsLogcatActive(true);
}

void LinkStudioViewModel::clearLogcat() {
    logcatLines_.clear();
    emit logcatLinesChanged();
}

// --- companion server ---

LinkCompanionServerCallbacks LinkStudioViewModel::serverCallbacks() {
    // The coordinator records what phones send on the server's threads; its reports come here.
    LinkCompanionServerCallbacks callbacks = phoneEvents_.serverCallbacks();
    // The server answers the phone with the result, so the action runs here on
    // the server's thread; only its log line and toast go to the UI thread.
    callbacks.onRemoteAction = [this](MacRemoteAction action, const std::string& sender) {
        // Runs on the server's thread and returns synchronously, because the phone's answer needs
        // the result.
        return handleRemoteAction(action, sender);
    };
    // The PIN pause report is moved to the UI thread, where the timer and notice live.
    callbacks.onPINLoginPaused = [this](std::chrono::steady_clock::duration pause) {
        onUIThread([this, pause] { pinLoginPaused(pause); });
    };
    return callbacks;
}

void LinkStudioViewModel::applyServerConfiguration(std::optional<std::string> hostName) {
    companionServer_->updateConfiguration(std::move(hostName), settings_.downloadDirectory,
                                          settings_.requireAuthentication, settings_.pairingPIN,
                                          settings_.sessionToken);
}

void LinkStudioViewModel::startCompanionServer(bool silent) {
    // No restart after termination, for example from a late URL or settings change.
    if (terminated_) return;
    // The LAN address is read again at each start, so a changed network gives the right URL and QR
    // codes.
    const auto address = LinkNetworkHelpers::primaryLANIPv4();
    if (address != localIPv4_) {
        localIPv4_ = address;
        emit localIPv4Changed();
    }
    applyServerConfiguration(localHostName());
    std::uint16_t port = 0;
    bool fellBack = false;
    try {
        // The preferred port is tried first. If starting throws, a second try asks for port 0 and
        // uses whatever port start returns. If that also fails, the server is marked stopped and
        // the second error is shown.
        port = companionServer_->start(settings_.serverPort, environment_.advertiseService, serverCallbacks());
    } catch (...) {
        try {
            port = companionServer_->start(0, environment_.advertiseService, serverCallbacks());
            fellBack = true;
        } catch (...) {
            setIsServerRunning(false);
            setActiveServerPort(0);
            showError(std::current_exception());
            return;
        }
    }
    setActiveServerPort(port);
    setIsServerRunning(true);
    regenerateQRCodes();
    publishLiveTile();
    const auto portText = std::to_string(port);
    // A fallback is logged as a warning naming both ports. A plain start is logged as info.
    if (!fellBack) {
        logger_->info("Companion LAN server listening on " + localIPv4_ + ":" + portText + " (_corvane._tcp)",
                      "companion");
        if (!silent)
            showToast(text("Companion Bridge started on port " + portText,
                           "Companion Köprüsü " + portText + " portunda başlatıldı"),
                      false);
    } else {
        logger_->warn("Preferred port " + std::to_string(settings_.serverPort) + " busy; started on " + portText,
                      "companion");
        if (!silent)
            showToast(text("Port busy \u2014 started on " + portText, "Port dolu \u2014 " + portText + " portunda başlatıldı"),
                      false);
    }
}

void LinkStudioViewModel::stopCompanionServer() {
    // The display is stopped before the server, since its frames go through it.
    if (isDisplayStreaming_) stopWirelessDisplay();
    companionServer_->stop();
    setIsServerRunning(false);
    setActiveServerPort(0);
    // The QR codes are redrawn to show the configured port now that no port is bound.
    regenerateQRCodes();
    publishLiveTile();
    showToast(text("Companion Bridge stopped", "Companion Köprüsü durduruldu"), false);
}

void LinkStudioViewModel::toggleCompanionServer() {
    if (isServerRunning_)
        stopCompanionServer();
    else
        startCompanionServer(false);
}

void LinkStudioViewModel::regeneratePairingCredentials() {
    // Both the PIN and the token are new and saved at once. A running server takes them through
    // applyServerConfiguration without a restart.
    settings_.pairingPIN = LinkNetworkHelpers::generateSixDigitPIN();
    settings_.sessionToken = LinkNetworkHelpers::generateSessionToken();
    store_.saveSettings(settings_);
    emit settingsChanged();
    // The server closes the streams that were opened with the old credentials.
    applyServerConfiguration(std::nullopt);
    regenerateQRCodes();
    // A new PIN ends the server's pause of PIN login.
    endPINPauseNotice();
    showToast(text("Generated new 6-digit PIN & QR token", "Yeni 6 haneli PIN ve QR anahtarı üretildi"), false);
}

void LinkStudioViewModel::regenerateQRCodes() {
    // The address is refreshed here too, so codes drawn without a server start still point at the
    // current LAN address.
    const auto address = LinkNetworkHelpers::primaryLANIPv4();
    if (address != localIPv4_) {
        localIPv4_ = address;
        emit localIPv4Changed();
    }
    // The pairing code is drawn at size 220 and the display code at 200.
    pairingQRImage_ = LinkNetworkHelpers::generateQRCodeImage(pairingURLString(), 220);
    emit pairingQRImageChanged();
    displayQRImage_ = LinkNetworkHelpers::generateQRCodeImage(displayViewerURLString(), 200);
    emit displayQRImageChanged();
}

// --- clipboard ---

void LinkStudioViewModel::pushMacClipboardToPhone(std::optional<std::string> customText) {
    // Custom text wins. Otherwise the clipboard's text is used, and missing text counts as empty
    // and is refused.
    const std::string clip = customText ? *customText : environment_.pasteboard->text().value_or("");
    if (clip.empty()) {
        showToast(text("PC clipboard has no text to push.", "PC panosunda gönderilecek metin yok."), true);
        return;
    }
    const auto sha = QuorChecksum::sha256Hex(clip);
    // Stored before the server gets the text, so the next clipboard watch tick does not push it a
    // second time.
    lastPushedClipboardSHA_ = sha;
    companionServer_->setLatestOutgoingClipboard(clip);
    const auto host = environment_.hostName.empty() ? QSysInfo::machineHostName().toStdString() : environment_.hostName;
    // The history shows the environment's host name, else the machine name, else a fixed "This PC"
    // text.
    phoneEvents_.recordClipboard(ClipboardSyncEntry(Uuid::random(), clip, host.empty() ? text("This PC", "Bu PC") : host,
                                                    ClipboardDirection::macToPhone, sha, std::chrono::system_clock::now()));
    showToast(text("Clipboard pushed to Companion Bridge", "Pano Companion Köprüsüne gönderildi"), false);
}

void LinkStudioViewModel::pullLatestPhoneClipboardToMac() {
    const auto history = phoneEvents_.clipboardHistory();
    auto entry = std::find_if(history.begin(), history.end(),
                              [](const ClipboardSyncEntry& e) { return e.direction == ClipboardDirection::phoneToMac; });
    // If no phone sent anything, the front entry of the whole history is used. An empty history
    // shows an error.
    if (entry == history.end()) entry = history.begin();
    if (entry == history.end()) {
        showToast(text("No synced clipboard entry available yet.", "Henüz senkronize edilmiş pano öğesi yok."), true);
        return;
    }
    copyTextToMacClipboard(entry->text, text("Synced Clipboard", "Eşitlenmiş Pano"));
}

void LinkStudioViewModel::copyTextToMacClipboard(const std::string& clip, const std::string& label, bool secret) {
    // The count and hash are stored after writing, so the watcher treats this write as already
    // seen and does not echo it to phones.
    environment_.pasteboard->setText(clip, secret);
    lastObservedPasteboardCount_ = environment_.pasteboard->changeCount();
    lastPushedClipboardSHA_ = QuorChecksum::sha256Hex(clip);
    showToast(text("Copied " + label, label + " kopyalandı"), false);
}

void LinkStudioViewModel::copyPairingURL() {
    // Marked secret so clipboard history tools skip it, since the URL can carry the session token.
    copyTextToMacClipboard(pairingURLString(), text("Pairing URL", "Eşleştirme URL'si"), true);
}

void LinkStudioViewModel::clearClipboardHistory() {
    phoneEvents_.clearClipboardHistory();
}

void LinkStudioViewModel::clipboardReceived(const ClipboardSyncEntry& entry) {
    // May be called from a server thread. The clipboard is only written on the UI thread.
    onUIThreadSoon([this, entry] {
        environment_.pasteboard->setText(entry.text, false);
        lastObservedPasteboardCount_ = environment_.pasteboard->changeCount();
        // The entry's own hash is stored so the watcher does not send the phone's text back to it.
        lastPushedClipboardSHA_ = entry.sha256Hex;
        logger_->info("Received clipboard from " + entry.senderName + " (" +
                          std::to_string(text::characterCount(entry.text)) + " chars)",
                      "clipboard");
        showToast(text("Clipboard synced from " + entry.senderName, entry.senderName + " panosu PC'ye aktarıldı"), false);
    });
}

// --- notifications ---

void LinkStudioViewModel::notificationReceived(const MirroredNotification& notification) {
    onUIThreadSoon([this, notification] {
        // The server's recent list is refreshed from the coordinator, which has already stored
        // this notification.
        companionServer_->setRecentNotifications(phoneEvents_.notifications());
        logger_->info("Mirrored notification from " + notification.senderDevice + " [" + notification.appName + "]",
                      "notifications");
        // The desktop notification is posted only when enabled and when the environment provides a
        // way to post.
        if (settings_.notificationsEnabled && environment_.postDesktopNotification)
            environment_.postDesktopNotification(notification);
        // A notification with an extracted code gets a toast naming the code. Others show the app
        // and title.
        if (notification.extractedOTP) {
            const auto& code = *notification.extractedOTP;
            showToast(text("OTP " + code + " received from " + notification.appName,
                           notification.appName + " uygulamasından OTP " + code + " geldi"),
                      false);
        } else {
            showToast(notification.appName + ": " + notification.title, false);
        }
    });
}

void LinkStudioViewModel::markAllNotificationsRead() {
    phoneEvents_.markAllNotificationsRead();
}

void LinkStudioViewModel::clearNotifications() {
    phoneEvents_.clearNotifications();
    // The server is given an empty list directly rather than rereading the coordinator.
    companionServer_->setRecentNotifications({});
}

void LinkStudioViewModel::removeNotification(const Uuid& id) {
    phoneEvents_.removeNotification(id);
    companionServer_->setRecentNotifications(phoneEvents_.notifications());
}

// --- files ---

void LinkStudioViewModel::fileReceived(const LinkFileTransferRecord& record) {
    onUIThreadSoon([this, record] {
        logger_->info("Received file " + record.fileName + " (" + QuorByteFormatter::format(record.sizeBytes) + ") from " +
                          record.senderOrTarget,
                      "files");
        showToast(text("Received " + record.fileName + " from " + record.senderOrTarget,
                       record.senderOrTarget + " cihazından " + record.fileName + " alındı"),
                  false);
    });
}

void LinkStudioViewModel::addFilesToPhoneDownloadQueue(const std::vector<std::filesystem::path>& files) {
    runInBackground(
        [files] {
            std::vector<LinkSharedFileItem> items;
            for (const auto& file : files) {
                std::error_code ec;
                if (!std::filesystem::is_regular_file(file, ec)) continue;
                // The id is the first 12 characters of a random UUID, lowercased with its dashes
                // removed.
                auto id = text::asciiLower(text::replaceAll(Uuid::random().string(), "-", "")).substr(0, 12);
                items.emplace_back(std::move(id), file.filename().string(), file.string(), fileSize(file),
                                   fileSHA256(file), std::chrono::system_clock::now());
            }
            return items;
        },
        [this](const std::vector<LinkSharedFileItem>& items) {
            // When nothing usable was queued, there is neither a toast nor a server update.
            if (items.empty()) return;
            // New items go to the front, so the newest batch is listed first, in the order given.
            sharedFiles_.insert(sharedFiles_.begin(), items.begin(), items.end());
            companionServer_->setSharedFiles(sharedFiles_);
            emit sharedFilesChanged();
            const auto count = std::to_string(items.size());
            showToast(text("Queued " + count + " file(s) for phone download",
                           "Telefonun indirmesi için " + count + " dosya eklendi"),
                      false);
        });
}

void LinkStudioViewModel::removeSharedFile(const std::string& id) {
    // An unknown id removes nothing, but the server is still updated and the signal emitted.
    std::erase_if(sharedFiles_, [&](const LinkSharedFileItem& item) { return item.id == id; });
    companionServer_->setSharedFiles(sharedFiles_);
    emit sharedFilesChanged();
}

void LinkStudioViewModel::revealPathInFileManager(const std::filesystem::path& path) {
    std::error_code ec;
    // A file is selected in the file manager. Anything else opens the download folder, created
    // first if missing, and a creation error is ignored.
    if (std::filesystem::is_regular_file(path, ec)) {
        if (environment_.revealPath) environment_.revealPath(path, true);
        return;
    }
    const std::filesystem::path folder(settings_.downloadDirectory);
    std::filesystem::create_directories(folder, ec);
    if (environment_.revealPath) environment_.revealPath(folder, false);
}

// --- remote control and peers ---

MacRemoteExecutionResult LinkStudioViewModel::handleRemoteAction(MacRemoteAction action, const std::string& senderName) {
    // The environment's action handler wins, else the built-in service. The call blocks the server
    // thread until the action is done.
    const auto result = environment_.performRemoteAction ? environment_.performRemoteAction(action)
                                                         : MacRemoteControlService::execute(action);
    // The log line and toast are queued, while the result goes straight back to the server.
    onUIThread([this, action, senderName, result] {
        logger_->info("Remote action " + std::string(action.rawValue()) + " from " + senderName + ": " + result.detail,
                      "remote");
        showToast(senderName + ": " + action.localizedLabel(language_), false);
    });
    return result;
}

void LinkStudioViewModel::listChanged(PhoneEventList list) {
    // Each list change emits only the matching signal, on the UI thread.
    onUIThreadSoon([this, list] {
        switch (list) {
            case PhoneEventList::activePhones:
                emit companionPeersChanged();
                // The tile counts the phones: the coordinator published it already.
                return;
            case PhoneEventList::pairedDevices: emit pairedDevicesChanged(); return;
            case PhoneEventList::clipboardHistory: emit clipboardHistoryChanged(); return;
            case PhoneEventList::notifications: emit notificationsChanged(); return;
            case PhoneEventList::transfers: emit transferRecordsChanged(); return;
        }
    });
}

// --- wireless display ---

void LinkStudioViewModel::startWirelessDisplay() {
    // The server is started silently if needed. If it still is not running, the start error has
    // already shown, and a hint follows.
    if (!isServerRunning_) startCompanionServer(true);
    if (!isServerRunning_) {
        showToast(text("Start Companion Server before streaming Wireless Display.",
                       "Kablosuz Ekran için önce Companion Sunucusunu başlatın."),
                  true);
        return;
    }
    // The configuration is copied, so settings changed during the start do not affect this stream.
    const auto config = settings_.displayConfig;
    // The server is marked as streaming before the capture starts. The failure and end handlers
    // clear it again.
    companionServer_->setDisplayStreamingActive(true);
    auto* server = companionServer_.get();
    runInBackground(
        [this, display = displayService_.get(), server, config] {
            // Frames go straight to the server from the capture thread. Statistics and the end of
            // the stream are moved to the UI thread.
            display->start(
                config, [server](std::span<const std::uint8_t> jpeg) { server->publishDisplayFrame(jpeg); },
                [this](const WirelessDisplayStreamStats& stats) { onUIThread([this, stats] { setDisplayStats(stats); }); },
                [this, server](const std::optional<std::string>& reason) {
                    onUIThread([this, server, reason] {
                        // An end with a reason shows that reason as an error. An end without a
                        // reason passes quietly.
                        setIsDisplayStreaming(false);
                        server->setDisplayStreamingActive(false);
                        publishLiveTile();
                        if (reason) showToast(*reason, true);
                    });
                });
            return true;
        },
        [this, config](bool) {
            // Reaching this point means the capture started, which is why permission is assumed
            // granted.
            setIsDisplayStreaming(true);
            setHasScreenRecordingPermission(true);
            regenerateQRCodes();
            publishLiveTile();
            logger_->info("Wireless Second Display started (" + std::to_string(config.targetFPS) + " fps, quality " +
                              std::to_string(static_cast<int>(std::lround(config.jpegQuality * 100))) + "%)",
                          "display");
            showToast(text("Wireless Display Live \u2014 open /display on your iPad or phone!",
                           "Kablosuz Ekran Yayında \u2014 iPad veya telefonunuzdan /display adresini açın!"),
                      false);
        },
        [this](std::exception_ptr error) {
            companionServer_->setDisplayStreamingActive(false);
            setIsDisplayStreaming(false);
            // After a failure, permission is checked again, since a missing permission may be the
            // cause.
            setHasScreenRecordingPermission(WirelessDisplayStreamService::hasScreenRecordingPermission());
            showError(error);
        });
}

void LinkStudioViewModel::stopWirelessDisplay() {
    // The stop runs on the pool, and the state, stats and toast are updated once it returns.
    runInBackground(
        [display = displayService_.get()] {
            display->stop();
            return true;
        },
        [this](bool) {
            companionServer_->setDisplayStreamingActive(false);
            setIsDisplayStreaming(false);
            // Stats are reset to default values, so the view shows zeros after a stop.
            setDisplayStats({});
            publishLiveTile();
            showToast(text("Wireless Display stopped", "Kablosuz Ekran durduruldu"), false);
        });
}

void LinkStudioViewModel::toggleWirelessDisplay() {
    if (isDisplayStreaming_)
        stopWirelessDisplay();
    else
        startWirelessDisplay();
}

void LinkStudioViewModel::refreshAvailableDisplays() {
    // Not run after termination. Permission is read now, and the display list comes from the pool.
    if (terminated_) return;
    setHasScreenRecordingPermission(WirelessDisplayStreamService::hasScreenRecordingPermission());
    runInBackground([] { return WirelessDisplayStreamService::listDisplays(); },
                    [this](const std::vector<DisplayTargetInfo>& displays) {
                        availableDisplays_ = displays;
                        emit availableDisplaysChanged();
                        // A reference into settings_, so the fallback below changes the live
                        // configuration.
                        auto& selected = settings_.displayConfig.selectedDisplayID;
                        const bool listed = selected && std::any_of(displays.begin(), displays.end(), [&](const auto& d) {
                                                return d.id == *selected;
                                            });
                        // A selected display that is still listed is kept as it is.
                        if (listed) return;
                        // In memory only: the file gets it with the next settings change.
                        const auto main = std::find_if(displays.begin(), displays.end(), [](const auto& d) { return d.isMain; });
                        if (main != displays.end())
                            selected = main->id;
                        else if (!displays.empty())
                            selected = displays.front().id;
                        else
                            selected.reset();
                        emit settingsChanged();
                    });
}

// --- settings ---

void LinkStudioViewModel::updateSettings(bool restartServer, const std::function<void(LinkSettings&)>& change) {
    // The hide flag is read before the change, so its callback fires only when the change flips
    // it.
    const bool hideDockIcon = settings_.hideDockIcon;
    // std::tie holds references, so this reads the new values once change has run, while
    // make_tuple below keeps a copy of the old ones. They differ exactly when authentication, PIN
    // or token changed.
    const auto credentials = std::tie(settings_.requireAuthentication, settings_.pairingPIN, settings_.sessionToken);
    const auto previousCredentials = std::make_tuple(settings_.requireAuthentication, settings_.pairingPIN,
                                                     settings_.sessionToken);
    change(settings_);
    // The selected preset follows the saved default on every settings change, replacing any choice
    // made only in the window.
    setSelectedScrcpyPreset(settings_.defaultScrcpyPreset);
    store_.saveSettings(settings_);
    emit settingsChanged();
    applyServerConfiguration(std::nullopt);
    regenerateQRCodes();
    if (hideDockIcon != settings_.hideDockIcon && onHideDockIconChanged) onHideDockIconChanged(settings_.hideDockIcon);
    // A restart also closes the streams opened with credentials that no longer hold.
    const bool credentialsChanged = credentials != previousCredentials;
    // A restart is needed when asked for or when credentials changed, and only if the server runs.
    // It restarts silently on the same preferred port.
    if ((restartServer || credentialsChanged) && isServerRunning_) startCompanionServer(true);
}

void LinkStudioViewModel::setDownloadDirectory(const std::filesystem::path& folder) {
    updateSettings(false, [&](LinkSettings& settings) { settings.downloadDirectory = folder.string(); });
    showToast(text("Download folder updated", "İndirme klasörü güncellendi"), false);
}

// --- plain setters ---

void LinkStudioViewModel::setSelectedAndroidSerial(std::optional<std::string> serial) {
    // Each setter below emits only when the value actually changes, so repeated identical updates
    // redraw nothing.
    if (serial == selectedAndroidSerial_) return;
    selectedAndroidSerial_ = std::move(serial);
    emit selectedAndroidSerialChanged();
}

void LinkStudioViewModel::setSelectedScrcpyPreset(ScrcpyPreset preset) {
    if (preset == selectedScrcpyPreset_) return;
    selectedScrcpyPreset_ = preset;
    emit selectedScrcpyPresetChanged();
}

void LinkStudioViewModel::setScrcpyAlwaysOnTop(bool onTop) {
    if (onTop == scrcpyAlwaysOnTop_) return;
    scrcpyAlwaysOnTop_ = onTop;
    emit scrcpyAlwaysOnTopChanged();
}

void LinkStudioViewModel::setLogcatFilter(std::string filter) {
    if (filter == logcatFilter_) return;
    logcatFilter_ = std::move(filter);
    emit logcatFilterChanged();
}

void LinkStudioViewModel::setIsServerRunning(bool running) {
    if (running == isServerRunning_) return;
    isServerRunning_ = running;
    emit isServerRunningChanged();
}

void LinkStudioViewModel::setActiveServerPort(std::uint16_t port) {
    if (port == activeServerPort_) return;
    activeServerPort_ = port;
    emit activeServerPortChanged();
}

void LinkStudioViewModel::setIsDisplayStreaming(bool streaming) {
    if (streaming == isDisplayStreaming_) return;
    isDisplayStreaming_ = streaming;
    emit isDisplayStreamingChanged();
}

void LinkStudioViewModel::setHasScreenRecordingPermission(bool permitted) {
    if (permitted == hasScreenRecordingPermission_) return;
    hasScreenRecordingPermission_ = permitted;
    emit hasScreenRecordingPermissionChanged();
}

void LinkStudioViewModel::setIsRefreshingDevices(bool refreshing) {
    if (refreshing == isRefreshingDevices_) return;
    isRefreshingDevices_ = refreshing;
    emit isRefreshingDevicesChanged();
}

void LinkStudioViewModel::setIsLogcatActive(bool active) {
    if (active == isLogcatActive_) return;
    isLogcatActive_ = active;
    emit isLogcatActiveChanged();
}

void LinkStudioViewModel::setActiveMirrorSerials(std::set<std::string> serials) {
    if (serials == activeMirrorSerials_) return;
    activeMirrorSerials_ = std::move(serials);
    emit activeMirrorSerialsChanged();
}

void LinkStudioViewModel::setDisplayStats(const WirelessDisplayStreamStats& stats) {
    if (stats == displayStats_) return;
    displayStats_ = stats;
    emit displayStatsChanged();
}

// --- property accessors ---

QString LinkStudioViewModel::selectedTabName() const { return qs(std::string(rawValue(selectedTab_))); }

void LinkStudioViewModel::setSelectedTabName(const QString& name) {
    // An unknown name is ignored, and the current tab stays.
    if (const auto tab = studioTabFromRawValue(name.toStdString())) setSelectedTab(*tab);
}

QString LinkStudioViewModel::languageCode() const { return qs(std::string(language_.rawValue())); }

QVariantMap LinkStudioViewModel::settingsVariant() const { return toVariant(settings_.toJSON()).toMap(); }

QVariantList LinkStudioViewModel::androidDevicesVariant() const {
    QVariantList list;
    for (const auto& device : androidDevices_) {
        // The device's JSON is extended with two computed fields the view needs, displayName and
        // isReady.
        auto map = toVariant(nlohmann::json(device)).toMap();
        map.insert("displayName", qs(device.displayName()));
        map.insert("isReady", device.state.isReady());
        list.push_back(map);
    }
    return list;
}

QString LinkStudioViewModel::selectedAndroidSerialText() const { return qs(selectedAndroidSerial_.value_or("")); }

void LinkStudioViewModel::setSelectedAndroidSerialText(const QString& serial) {
    // An empty string clears the selection rather than selecting an empty serial.
    setSelectedAndroidSerial(serial.isEmpty() ? std::nullopt : std::optional(serial.toStdString()));
}

QString LinkStudioViewModel::selectedScrcpyPresetName() const { return qs(std::string(selectedScrcpyPreset_.rawValue())); }

void LinkStudioViewModel::setSelectedScrcpyPresetName(const QString& name) {
    // An unknown preset name is ignored.
    if (const auto preset = ScrcpyPreset::fromRawValue(name.toStdString())) setSelectedScrcpyPreset(*preset);
}

QStringList LinkStudioViewModel::activeMirrorSerialList() const {
    QStringList list;
    // The set's order is sorted by serial, so the list comes out sorted.
    for (const auto& serial : activeMirrorSerials_) list.push_back(qs(serial));
    return list;
}

QStringList LinkStudioViewModel::logcatLineList() const {
    QStringList list;
    for (const auto& line : logcatLines_) list.push_back(qs(line));
    return list;
}

QString LinkStudioViewModel::logcatFilterText() const { return qs(logcatFilter_); }
void LinkStudioViewModel::setLogcatFilterText(const QString& filter) { setLogcatFilter(filter.toStdString()); }
QString LinkStudioViewModel::localIPv4Text() const { return qs(localIPv4_); }
QString LinkStudioViewModel::pairingURLText() const { return qs(pairingURLString()); }
QString LinkStudioViewModel::displayViewerURLText() const { return qs(displayViewerURLString()); }
QVariantList LinkStudioViewModel::companionPeersVariant() const { return listVariant(activeCompanionPeers()); }
QVariantList LinkStudioViewModel::pairedDevicesVariant() const { return listVariant(pairedDevices()); }
QVariantList LinkStudioViewModel::notificationsVariant() const { return listVariant(notifications()); }
QVariantList LinkStudioViewModel::clipboardHistoryVariant() const { return listVariant(clipboardHistory()); }
QVariantList LinkStudioViewModel::sharedFilesVariant() const { return listVariant(sharedFiles_); }
QVariantList LinkStudioViewModel::transferRecordsVariant() const { return listVariant(transferRecords()); }
QVariantList LinkStudioViewModel::availableDisplaysVariant() const { return listVariant(availableDisplays_); }

QVariantMap LinkStudioViewModel::displayStatsVariant() const {
    return {{"framesSent", displayStats_.framesSent},
            {"currentFPS", displayStats_.currentFPS},
            {"lastFrameBytes", displayStats_.lastFrameBytes}};
}

// With no toast shown, the text is empty.
QString LinkStudioViewModel::toastMessageText() const { return qs(toastMessage_.value_or("")); }

}  // namespace corvane
