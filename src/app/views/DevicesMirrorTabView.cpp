/*
 * Builds the devices tab as a scrollable page of stacked slots: a tool-status card, a
 * running-transfer card, a fixed-width device list beside a controls column, and an optional
 * logcat card, all kept in step with LinkStudioViewModel signals. Whole cards are rebuilt and
 * swapped into their slot through replaceSection, which keeps focus on a same-named control. The
 * transfer card, device list and logcat text are patched in place. Device and control changes are
 * merged by scheduleRebuild into one deferred rebuild per event-loop turn, and rebuildControls
 * skips the rebuild when what it would show is unchanged. DevicesMirrorUIState holds the tab's
 * flags, each setter emitting only on a real change.
 */
#include "app/views/DevicesMirrorTabView.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/AndroidDeviceListView.hpp"
#include "app/views/WirelessADBPairSheet.hpp"
#include "core/android/AndroidHardwareKey.hpp"
#include "core/models/ScrcpyPreset.hpp"
#include "kit/ui/QuorElidedLabel.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {
namespace {

using T = QuorGlassTokens;

// Fixed width of the device list column; fitControlsToWidth subtracts the same constant, so the
// two must stay in agreement.
constexpr int kDeviceListWidth = 390;
// Gap between the list and controls columns, also subtracted in fitControlsToWidth.
constexpr int kColumnSpacing = 14;

// A rounded frame that takes dropped files and reports the drag hovering over it.
class FileDropFrame : public QFrame {
public:
    using QFrame::QFrame;
    // Called with true when an accepted drag enters and with false when it leaves or drops; may be
    // left empty.
    std::function<void(bool)> onTargeted;
    // Receives the local files of a drop; it is not called when the drop carries none.
    std::function<void(const std::vector<std::filesystem::path>&)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // A drag with no local files is not accepted, so Qt sends this frame no drop for it and
        // the hover flag never turns on.
        if (droppedLocalFiles(event->mimeData()).empty()) return;
        event->acceptProposedAction();
        if (onTargeted) onTargeted(true);
    }
    // Clears the hover flag whenever the drag leaves the frame.
    void dragLeaveEvent(QDragLeaveEvent*) override {
        if (onTargeted) onTargeted(false);
    }
    void dropEvent(QDropEvent* event) override {
        const auto files = droppedLocalFiles(event->mimeData());
        // The flag is cleared before the empty check, so even a drop without files ends the hover
        // state.
        if (onTargeted) onTargeted(false);
        if (files.empty()) return;
        event->acceptProposedAction();
        if (onDrop) onDrop(files);
    }
};

// Keeps keyboard focus on the control of the same name when a section is rebuilt.
QString focusedName(const QWidget* section) {
    // Returns the focused widget's object name only when that widget lies inside section;
    // otherwise an empty QString, which restoreFocus treats as nothing to restore.
    const QWidget* focus = QApplication::focusWidget();
    return section && focus && section->isAncestorOf(focus) ? focus->objectName() : QString();
}

void restoreFocus(QWidget* section, const QString& name) {
    if (name.isEmpty() || !section) return;
    // findChild searches recursively and takes the first match, so object names must be unique
    // within a section for focus to land on the right control.
    if (auto* widget = section->findChild<QWidget*>(name)) widget->setFocus();
}

// Replaces the section held in `current` within `slot` by `next`.
void replaceSection(QVBoxLayout* slot, QPointer<QWidget>& current, QWidget* next) {
    // The name must be read before the old section is detached, because it is found by ancestry
    // within current.
    const QString focus = focusedName(current);
    if (current) {
        // Out of the view at once; deleted later, as one of its buttons may be the caller.
        current->hide();
        // Detaching it from its parent takes it out of the slot layout now, so the new section is
        // not laid out below it while deletion is pending.
        current->setParent(nullptr);
        current->deleteLater();
    }
    // current is a QPointer; passing nullptr as next empties the slot, and later checks of current
    // then see null.
    current = next;
    if (next) {
        slot->addWidget(next);
        // Focus returns only if the new section has a child with the saved name, such as a rebuilt
        // button given the same object name.
        restoreFocus(next, focus);
    }
}

}  // namespace

// --- DevicesMirrorUIState ---

void DevicesMirrorUIState::setShowWirelessSheet(bool show) {
    // Each of these setters returns early on an unchanged value, so its signal, and handlers such
    // as presentPairSheet, updateLogcatCard and the drop-zone restyle, run only on real changes.
    if (show == showWirelessSheet_) return;
    showWirelessSheet_ = show;
    emit showWirelessSheetChanged();
}

void DevicesMirrorUIState::setShowLogcat(bool show) {
    if (show == showLogcat_) return;
    showLogcat_ = show;
    emit showLogcatChanged();
}

void DevicesMirrorUIState::setIsAPKDropTargeted(bool targeted) {
    if (targeted == isAPKDropTargeted_) return;
    isAPKDropTargeted_ = targeted;
    emit isAPKDropTargetedChanged();
}

void DevicesMirrorUIState::setPullRemotePath(const QString& path) {
    if (path == pullRemotePath_) return;
    pullRemotePath_ = path;
    emit pullRemotePathChanged();
}

// --- DevicesMirrorTabView ---

DevicesMirrorTabView::DevicesMirrorTabView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), accent_(accent) {
    setObjectName(QStringLiteral("DevicesMirrorTabView"));
    // Sideways scrolling stays as a last resort (very large fonts); the layout itself fits the narrowest window.
    auto* page = makeQuorScrollPage(this, true);
    // Kept so fitControlsToWidth can read the width of the page's parent widget.
    page_ = page;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(quorPagePadding, quorPagePadding, quorPagePadding, quorPagePadding);
    stack->setSpacing(14);
    // Four slots from top to bottom: status, transfer, the two columns (list and controls), then
    // logcat; replaceSection swaps sections in and out of a slot.
    statusSlot_ = new QVBoxLayout;
    stack->addLayout(statusSlot_);
    transferSlot_ = new QVBoxLayout;
    stack->addLayout(transferSlot_);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(kColumnSpacing);
    listSlot_ = new QVBoxLayout;
    controlsSlot_ = new QVBoxLayout;
    auto* listColumn = new QWidget(page);
    // The list column never changes width, while the controls slot takes all remaining width
    // through its stretch of 1.
    listColumn->setFixedWidth(kDeviceListWidth);
    listColumn->setLayout(listSlot_);
    listSlot_->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(listColumn, 0, Qt::AlignTop);
    columns->addLayout(controlsSlot_, 1);
    stack->addLayout(columns);
    logcatSlot_ = new QVBoxLayout;
    stack->addLayout(logcatSlot_);
    // The trailing stretch keeps the cards packed at the top when they are shorter than the page.
    stack->addStretch(1);

    // Asks for both a device-list and a controls rebuild, deferred and merged through
    // scheduleRebuild.
    const auto devices = [this] { scheduleRebuild(true, true); };
    // Text throughout the tab is set from the current language when built, so a language change
    // rebuilds or retitles every section.
    connect(&viewModel_, &LinkStudioViewModel::languageChanged, this, [this] {
        rebuildStatusCard();
        retitleLogcatCard();
        updateTransferCard();
        scheduleRebuild(true, true);
    });
    connect(&viewModel_, &LinkStudioViewModel::binaryStatusChanged, this, &DevicesMirrorTabView::rebuildStatusCard);
    connect(&viewModel_, &LinkStudioViewModel::androidDevicesChanged, this, devices);
    connect(&viewModel_, &LinkStudioViewModel::activeMirrorSerialsChanged, this, devices);
    // The spinner is found by object name inside the list card, which is built only once, so it
    // can be shown or hidden without any rebuild.
    connect(&viewModel_, &LinkStudioViewModel::isRefreshingDevicesChanged, this, [this] {
        if (!listCard_) return;
        if (auto* progress = listCard_->findChild<QWidget*>(QStringLiteral("refreshProgress")))
            progress->setVisible(viewModel_.isRefreshingDevices());
    });
    // The selection reaches the list at once, while only the controls are rebuilt, and that later.
    connect(&viewModel_, &LinkStudioViewModel::selectedAndroidSerialChanged, this, [this] {
        deviceList_->setSelectedSerial(viewModel_.selectedAndroidSerial());
        scheduleRebuild(false, true);
    });
    // Only the panel button's text and the log card follow the panel flag.
    connect(&ui_, &DevicesMirrorUIState::showLogcatChanged, this, [this] {
        if (auto* button = controls_ ? controls_->findChild<QPushButton*>(QStringLiteral("logcatPanelButton")) : nullptr)
            button->setText(logcatPanelTitle());
        updateLogcatCard();
    });
    // The pair sheet opens and closes by following the flag's changes.
    connect(&ui_, &DevicesMirrorUIState::showWirelessSheetChanged, this, &DevicesMirrorTabView::presentPairSheet);
    // New log lines are applied as a diff to the existing view instead of rebuilding the card.
    connect(&viewModel_, &LinkStudioViewModel::logcatLinesChanged, this, &DevicesMirrorTabView::appendNewLogLines);
    connect(&viewModel_, &LinkStudioViewModel::isLogcatActiveChanged, this, &DevicesMirrorTabView::retitleLogcatCard);
    connect(&viewModel_, &LinkStudioViewModel::transferProgressChanged, this, &DevicesMirrorTabView::updateTransferCard);

    // Build order matters: buildDeviceListCard must run before updateDeviceList, which
    // dereferences listCard_, deviceCount_, emptyPanel_ and deviceList_ without checks.
    rebuildStatusCard();
    buildDeviceListCard();
    updateDeviceList();
    rebuildControls();
    updateTransferCard();
}

// sheet_ is read through data() and checked for null, so a sheet already deleted on close is not
// deleted a second time.
DevicesMirrorTabView::~DevicesMirrorTabView() {
    // The sheet belongs to the window; it goes with the tab that opened it.
    if (sheet_) delete sheet_.data();
}

// Passes the English and the translated string, together with the view model's current language,
// to quorUIText; every localized label in the tab goes through here.
QString DevicesMirrorTabView::text(std::string_view en, std::string_view tr) const {
    return quorUIText(en, tr, viewModel_.language());
}

// Marks the requested parts dirty and posts a single zero-delay rebuild; calls before it runs only
// add flags. For example, androidDevicesChanged followed by selectedAndroidSerialChanged in one
// turn gives one rebuild with both flags set.
void DevicesMirrorTabView::scheduleRebuild(bool devices, bool controls) {
    devicesDirty_ = devicesDirty_ || devices;
    controlsDirty_ = controlsDirty_ || controls;
    if (rebuildPending_) return;
    rebuildPending_ = true;
    // The timer takes this as its context, so Qt drops it if the tab is destroyed first.
    QTimer::singleShot(0, this, &DevicesMirrorTabView::rebuild);
}

void DevicesMirrorTabView::rebuild() {
    rebuildPending_ = false;
    if (devicesDirty_) updateDeviceList();
    if (controlsDirty_) rebuildControls();
    devicesDirty_ = controlsDirty_ = false;
}

// --- tool status ---

void DevicesMirrorTabView::rebuildStatusCard() {
    // A new card is made on every call and then swapped in by replaceSection; it has no parent
    // until the slot takes it.
    auto* card = new QuorGlassCard;
    card->setObjectName(QStringLiteral("binaryStatusCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const auto& status = viewModel_.binaryStatus();
    // The Debian packages that hold the tools.
    const auto pill = [&](const QString& name, const std::optional<std::filesystem::path>& path, const char* package) {
        auto* panel = makeQuorPanel(0.05, 8, card);
        panel->setObjectName(QStringLiteral("toolPill_") + name);
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(10, 6, 10, 6);
        // The icon and its color show whether a path was found for this tool.
        layout->addWidget(makeQuorSymbolLabel(path ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
                                              path ? T::success() : T::warning(), 14, panel));
        layout->addWidget(makeQuorLabel(name, QuorTextRole::headline, panel));
        QLabel* detail;
        if (path) {
            // The path gives way first when the window is narrow; its tooltip keeps it whole.
            auto* elided = new QuorElidedLabel(QString::fromStdString(path->string()), panel, Qt::ElideMiddle);
            setQuorTextRole(elided, QuorTextRole::muted);
            // Capping the width at the full text's size hint stops the pill from widening past the
            // path, while still letting the label shrink and elide.
            elided->setMaximumWidth(elided->sizeHint().width());
            detail = elided;
        } else {
            // With no path, the pill shows an install hint naming the package passed in.
            detail = makeQuorLabel(QStringLiteral("Missing · sudo apt install ") + QString::fromLatin1(package),
                                   QuorTextRole::caption, panel);
            detail->setStyleSheet(QStringLiteral("color: %1;").arg(quorCSSColor(T::warning())));
        }
        detail->setObjectName(QStringLiteral("toolDetail"));
        layout->addWidget(detail, 1);
        row->addWidget(panel, 1);
    };
    // One pill per tool, each added with stretch 1, so they share the free width equally.
    pill(QStringLiteral("adb"), status.adbURL, "adb");
    pill(QStringLiteral("scrcpy"), status.scrcpyURL, "scrcpy");

    auto* copy = makeQuorButton(QuorButtonKind::glass, "terminal",
                                text("Copy Install Command", "Kurulum Komutunu Kopyala"), card);
    copy->setObjectName(QStringLiteral("copyInstallButton"));
    connect(copy, &QPushButton::clicked, this, [this] {
        // Copies a fixed command that installs both packages; the second argument is a localized
        // description of what was copied.
        viewModel_.copyTextToMacClipboard("sudo apt install adb scrcpy",
                                          text("Install command", "Kurulum komutu").toStdString());
    });
    row->addWidget(copy);
    auto* pair = makeQuorButton(QuorButtonKind::glass, "wifi.badge.plus",
                                text("Wireless ADB Pair", "Kablosuz ADB Eşleştir"), card);
    pair->setObjectName(QStringLiteral("wirelessPairButton"));
    // This only sets the flag; presentPairSheet opens the sheet through the flag's change signal.
    connect(pair, &QPushButton::clicked, this, [this] { ui_.setShowWirelessSheet(true); });
    row->addWidget(pair);
    auto* rescan = makeQuorIconButton("arrow.triangle.2.circlepath",
                                      text("Re-scan adb & scrcpy binaries", "adb ve scrcpy araçlarını yeniden tara"), card);
    rescan->setObjectName(QStringLiteral("rescanButton"));
    connect(rescan, &QPushButton::clicked, this, [this] { viewModel_.redetectBinaries(); });
    row->addWidget(rescan);
    card->body()->addLayout(row);
    replaceSection(statusSlot_, statusCard_, card);
}

// --- running transfer ---

void DevicesMirrorTabView::updateTransferCard() {
    // Without a transfer, the card is removed. Otherwise it is built once and updated in place on
    // each progress signal, so the cancel button stays the same widget while the values change.
    const auto& progress = viewModel_.transferProgress();
    if (!progress) {
        if (transferCard_) replaceSection(transferSlot_, transferCard_, nullptr);
        return;
    }
    // transferCard_ holds a plain QWidget pointer, cast back to the card type that is the only
    // thing ever put in this slot.
    auto* card = static_cast<QuorGlassCard*>(transferCard_.data());
    if (!card) {
        card = new QuorGlassCard;
        card->setObjectName(QStringLiteral("transferProgressCard"));
        // Child widgets are created empty and found later by object name, so the update code below
        // runs the same way for a new card and for a reused one.
        auto* position = makeQuorLabel({}, QuorTextRole::caption, card);
        position->setObjectName(QStringLiteral("transferPosition"));
        card->addHeaderWidget(position);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* name = new QuorElidedLabel(Qt::ElideMiddle, card);
        name->setObjectName(QStringLiteral("transferFileName"));
        setQuorTextRole(name, QuorTextRole::headline);
        row->addWidget(name, 1);
        auto* figures = makeQuorLabel({}, QuorTextRole::caption, card);
        figures->setObjectName(QStringLiteral("transferFigures"));
        row->addWidget(figures);
        auto* cancel = makeQuorButton(QuorButtonKind::glass, "xmark", {}, card);
        cancel->setObjectName(QStringLiteral("cancelTransferButton"));
        connect(cancel, &QPushButton::clicked, this, [this] { viewModel_.cancelTransfer(); });
        row->addWidget(cancel);
        card->body()->addLayout(row);
        auto* bar = new QProgressBar(card);
        bar->setObjectName(QStringLiteral("transferProgressBar"));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        card->body()->addWidget(bar);
        // Inserted only when first built; later calls reuse the card already in the slot.
        replaceSection(transferSlot_, transferCard_, card);
    }
    const auto language = viewModel_.language();
    card->setTitle(QString::fromStdString(progress->title(language)), "arrow.left.arrow.right", accent_);
    card->findChild<QLabel*>(QStringLiteral("transferPosition"))
        ->setText(QString::fromStdString(progress->positionText(language)));
    static_cast<QuorElidedLabel*>(card->findChild<QLabel*>(QStringLiteral("transferFileName")))
        ->setFullText(QString::fromStdString(progress->fileName));
    QString figures = QString::fromStdString(progress->figuresText(language));
    // A known percent is put in front: percent 42 with figures "X" gives "42% · X", and with empty
    // figures just "42%".
    if (progress->percent)
        figures = QString::number(*progress->percent) + QStringLiteral("%") +
                  (figures.isEmpty() ? QString() : QStringLiteral(" \u00B7 ") + figures);
    card->findChild<QLabel*>(QStringLiteral("transferFigures"))->setText(figures);
    auto* cancel = card->findChild<QPushButton*>(QStringLiteral("cancelTransferButton"));
    cancel->setText(text("Cancel", "İptal"));
    cancel->setAccessibleName(text("Cancel the transfer", "Aktarımı iptal et"));
    auto* bar = card->findChild<QProgressBar*>(QStringLiteral("transferProgressBar"));
    // Until adb reports a percentage the bar only shows that work goes on.
    bar->setRange(0, progress->percent ? 100 : 0);
    // value_or(0) keeps the value inside the 0..0 range used for the busy state.
    bar->setValue(progress->percent.value_or(0));
    // The accessible name follows the card title just set above.
    bar->setAccessibleName(card->titleLabel()->text());
}

// --- device list ---

void DevicesMirrorTabView::buildDeviceListCard() {
    // Built once from the constructor; later device changes only update its contents through
    // updateDeviceList.
    auto* card = new QuorGlassCard;
    card->setObjectName(QStringLiteral("devicesListCard"));
    auto* progress = new QProgressBar(card);
    progress->setObjectName(QStringLiteral("refreshProgress"));
    // A range of 0..0 makes the bar an indeterminate busy indicator.
    progress->setRange(0, 0);
    progress->setFixedWidth(40);
    progress->setTextVisible(false);
    progress->setVisible(viewModel_.isRefreshingDevices());
    card->addHeaderWidget(progress);
    deviceCount_ = makeQuorLabel({}, QuorTextRole::caption, card);
    deviceCount_->setObjectName(QStringLiteral("deviceCount"));
    card->addHeaderWidget(deviceCount_);

    // The empty-state panel and the list both stay in the card, and updateDeviceList makes exactly
    // one of them visible.
    emptyPanel_ = makeQuorPanel(0.04, 10, card);
    emptyPanel_->setObjectName(QStringLiteral("noDevicesPanel"));
    auto* layout = new QVBoxLayout(emptyPanel_);
    layout->setContentsMargins(14, 18, 14, 18);
    layout->addWidget(makeQuorSymbolLabel("cable.connector.slash", T::textMuted(), 28, emptyPanel_), 0, Qt::AlignHCenter);
    emptyMessage_ = makeQuorLabel({}, QuorTextRole::secondary, emptyPanel_);
    emptyMessage_->setObjectName(QStringLiteral("noDevicesMessage"));
    emptyMessage_->setWordWrap(true);
    emptyMessage_->setAlignment(Qt::AlignCenter);
    layout->addWidget(emptyMessage_);
    card->body()->addWidget(emptyPanel_);

    deviceList_ = new AndroidDeviceListView(accent_, card);
    // Picking a row only updates the view model; the selectedAndroidSerialChanged handler then
    // pushes the serial back to the list and rebuilds the controls.
    deviceList_->onSelect = [this](const AndroidDevice& device) { viewModel_.setSelectedAndroidSerial(device.serial); };
    // Files dropped on a row go to installAPKFiles for that row's device.
    deviceList_->onDropFiles = [this](const AndroidDevice& device, const std::vector<std::filesystem::path>& files) {
        viewModel_.installAPKFiles(files, device);
    };
    card->body()->addWidget(deviceList_);
    listCard_ = card;
    listSlot_->addWidget(card);
}

void DevicesMirrorTabView::updateDeviceList() {
    // Relies on buildDeviceListCard having run, since listCard_ and the other list members are
    // used without checks.
    auto* card = static_cast<QuorGlassCard*>(listCard_.data());
    // The title and empty message are set here, not at build time, so a language change refreshes
    // them.
    card->setTitle(text("Android Devices (USB & Wi-Fi)", "Android Cihazlar (USB & Wi-Fi)"), "smartphone", accent_);
    emptyMessage_->setText(text("Connect an Android phone via USB (with USB Debugging enabled) or pair wirelessly via ADB.",
                                "USB Hata Ayıklama açık bir Android telefonu USB ile bağlayın veya Kablosuz ADB ile "
                                "eşleştirin."));
    const auto& devices = viewModel_.androidDevices();
    deviceCount_->setText(QString::number(devices.size()));
    emptyPanel_->setVisible(devices.empty());
    deviceList_->setVisible(!devices.empty());
    // The device list, mirror serials and language are passed again on each update, and then the
    // selection is reapplied.
    deviceList_->setDevices(devices, viewModel_.activeMirrorSerials(), viewModel_.language());
    deviceList_->setSelectedSerial(viewModel_.selectedAndroidSerial());
}

// --- controls ---

void DevicesMirrorTabView::rebuildControls() {
    const auto device = viewModel_.selectedAndroidDevice();
    // A device poll that changed nothing about the selected device keeps the controls as they are.
    ControlsFacts facts{device ? std::optional(shownDeviceFacts(*device)) : std::nullopt,
                        device && viewModel_.activeMirrorSerials().contains(device->serial),
                        viewModel_.language()};
    // The rebuild is skipped only when controls already exist and the device facts, mirror state
    // and language all match the last shown ones, so a first call always builds.
    if (controls_ && facts == shownControls_) return;
    shownControls_ = std::move(facts);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("selectedDeviceControlsColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(makeMirrorCard(device));
    // Reset so fitControlsToWidth returns early when no pair is built for a device that is not
    // ready.
    controlsPair_ = nullptr;
    // The APK, keys and quick-action cards appear only for a ready device; any other state gets
    // just the mirror card.
    if (device && device->state.isReady()) {
        // A box layout whose direction can flip, putting the two halves side by side or one above
        // the other.
        auto* pair = new QBoxLayout(QBoxLayout::LeftToRight);
        pair->setSpacing(14);
        auto* left = new QWidget(column);
        auto* leftLayout = new QVBoxLayout(left);
        leftLayout->setContentsMargins(0, 0, 0, 0);
        leftLayout->setSpacing(14);
        leftLayout->addWidget(makeAPKCard(*device));
        leftLayout->addWidget(makeKeysCard(*device));
        pair->addWidget(left, 1);
        auto* right = makeQuickActionsCard(*device);
        // AlignTop keeps the quick-actions card at its own height instead of stretching it to the
        // left column's height.
        pair->addWidget(right, 1, Qt::AlignTop);
        layout->addLayout(pair);
        controlsPair_ = pair;
        controlsPairLeft_ = left;
        controlsPairRight_ = right;
    }
    layout->addStretch(1);
    replaceSection(controlsSlot_, controls_, column);
    // Runs after the swap, so the new pair starts in the right direction for the current width.
    fitControlsToWidth();
    // The log card also depends on the selected device, so it is rechecked after each controls
    // rebuild.
    updateLogcatCard();
}

// Each resize rechecks whether the two control halves fit side by side.
void DevicesMirrorTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitControlsToWidth();
}

void DevicesMirrorTabView::fitControlsToWidth() {
    if (!controlsPair_ || !controlsPairLeft_ || !controlsPairRight_) return;
    // The width the controls column gets: the visible page less its padding and the list column.
    const int available = page_->parentWidget()->width() - 2 * quorPagePadding - kDeviceListWidth - kColumnSpacing;
    const int sideBySide = controlsPairLeft_->minimumSizeHint().width() + controlsPair_->spacing() +
                           controlsPairRight_->minimumSizeHint().width();
    // For example, with a parent width of 1200 and a padding of 20 the space is 1200 − 40 − 390 −
    // 14 = 756; halves needing 380 + 14 + 360 = 754 stay side by side, and any more stacks them.
    const auto direction = available >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it changes, so a resize that keeps the same fit leaves the
    // layout alone.
    if (controlsPair_->direction() != direction) controlsPair_->setDirection(direction);
}

// Made anew on every controls rebuild; without a device it shows a prompt and a launch button that
// is disabled and not connected.
QWidget* DevicesMirrorTabView::makeMirrorCard(const std::optional<AndroidDevice>& device) {
    const auto language = viewModel_.language();
    auto* card = new QuorGlassCard;
    card->setObjectName(QStringLiteral("mirrorLaunchCard"));
    card->setTitle(text("60fps scrcpy Screen Mirroring", "60fps scrcpy Ekran Yansıtma"), "play.fill", accent_);
    auto* subtitle = makeQuorLabel(device ? QString::fromStdString(device->displayName())
                                          : text("Select a connected Android device", "Bağlı bir Android cihaz seçin"),
                                   QuorTextRole::caption, card);
    subtitle->setObjectName(QStringLiteral("mirrorSubtitle"));
    card->body()->addWidget(subtitle);

    auto* presetRow = new QHBoxLayout;
    auto* presets = new QComboBox(card);
    presets->setObjectName(QStringLiteral("presetPicker"));
    presets->setAccessibleName(text("Mirror preset", "Yansıtma ön ayarı"));
    // Each preset stores its raw value as item data and its subtitle as the item tooltip.
    for (const auto value : ScrcpyPreset::allCases) {
        const ScrcpyPreset preset(value);
        presets->addItem(QString::fromStdString(preset.localizedTitle(language)), toQString(preset.rawValue()));
        presets->setItemData(presets->count() - 1, QString::fromStdString(preset.localizedSubtitle(language)), Qt::ToolTipRole);
    }
    // The index is taken from the preset's value, which requires allCases to list the presets in
    // value order.
    presets->setCurrentIndex(static_cast<int>(viewModel_.selectedScrcpyPreset().value()));
    auto* presetDetail = makeQuorLabel(QString::fromStdString(viewModel_.selectedScrcpyPreset().localizedSubtitle(language)),
                                       QuorTextRole::caption2, card);
    presetDetail->setObjectName(QStringLiteral("presetSubtitle"));
    presetDetail->setWordWrap(true);
    // activated fires only on user choices, so setting the index from code does not loop back
    // here; the index is bounds-checked before allCases is read.
    connect(presets, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(ScrcpyPreset::allCases.size())) return;
        const ScrcpyPreset preset(ScrcpyPreset::allCases[static_cast<std::size_t>(index)]);
        viewModel_.setSelectedScrcpyPreset(preset);
        // The choice applies to the view model now and is also saved as the default preset in the
        // settings.
        viewModel_.updateSettings(false, [preset](LinkSettings& settings) { settings.defaultScrcpyPreset = preset; });
    });
    // presets is the context object, so this connection ends when the card is destroyed on the
    // next rebuild.
    connect(&viewModel_, &LinkStudioViewModel::selectedScrcpyPresetChanged, presets, [this, presets, presetDetail] {
        // Blocks the combo box's own signals while it is synced from the model.
        const QSignalBlocker block(presets);
        presets->setCurrentIndex(static_cast<int>(viewModel_.selectedScrcpyPreset().value()));
        presetDetail->setText(QString::fromStdString(viewModel_.selectedScrcpyPreset().localizedSubtitle(viewModel_.language())));
    });
    presetRow->addWidget(presets, 1);
    card->body()->addLayout(presetRow);
    card->body()->addWidget(presetDetail);

    auto* onTop = new QCheckBox(text("Keep Mirror Window Always on Top", "Yansıtma Penceresini Her Zaman Üstte Tut"), card);
    onTop->setObjectName(QStringLiteral("alwaysOnTopSwitch"));
    onTop->setChecked(viewModel_.scrcpyAlwaysOnTop());
    connect(onTop, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setScrcpyAlwaysOnTop(on); });
    // Same pattern: the blocker keeps setChecked from firing toggled and writing the value back to
    // the model.
    connect(&viewModel_, &LinkStudioViewModel::scrcpyAlwaysOnTopChanged, onTop, [this, onTop] {
        const QSignalBlocker block(onTop);
        onTop->setChecked(viewModel_.scrcpyAlwaysOnTop());
    });
    card->body()->addWidget(onTop);

    auto* actions = new QHBoxLayout;
    const bool ready = device && device->state.isReady();
    // A ready USB device can switch to Wi-Fi; a ready device on any other transport gets a
    // Disconnect button instead.
    if (ready && device->transport == AndroidTransport::usb) {
        auto* toWifi = makeQuorButton(QuorButtonKind::glass, "wifi", QStringLiteral("USB → Wi-Fi"), card);
        toWifi->setObjectName(QStringLiteral("usbToWifiButton"));
        toWifi->setToolTip(text("Switch to Wireless ADB on port 5555", "5555 portunda Kablosuz ADB'ye geç"));
        // The serial is captured by value, so the button acts on the device it was built for.
        connect(toWifi, &QPushButton::clicked, this, [this, serial = device->serial] { viewModel_.switchDeviceToWiFi(serial); });
        actions->addWidget(toWifi);
    } else if (ready) {
        auto* disconnect = makeQuorButton(QuorButtonKind::glass, "wifi.slash", text("Disconnect", "Bağlantıyı Kes"), card);
        disconnect->setObjectName(QStringLiteral("disconnectButton"));
        connect(disconnect, &QPushButton::clicked, this,
                [this, serial = device->serial] { viewModel_.disconnectWirelessADB(serial); });
        actions->addWidget(disconnect);
    }
    actions->addStretch(1);
    // live means a mirror runs for this device; it picks the launch button's icon and text and
    // whether a click stops or launches.
    const bool live = device && viewModel_.activeMirrorSerials().contains(device->serial);
    auto* launch = makeQuorButton(QuorButtonKind::primary, live ? "stop.fill" : "play.fill",
                                  live ? text("Stop Mirror", "Yansıtmayı Durdur") : text("Launch scrcpy", "scrcpy Başlat"),
                                  card, QColor(11, 14, 22));
    launch->setObjectName(QStringLiteral("launchMirrorButton"));
    // Enabled to stop a live mirror even when the device is not ready, or to launch when it is.
    launch->setEnabled(live || ready);
    if (device)
        connect(launch, &QPushButton::clicked, this, [this, live, device = *device] {
            if (live)
                viewModel_.stopMirror(device.serial);
            else
                viewModel_.launchMirror(device);
        });
    actions->addWidget(launch);
    card->body()->addLayout(actions);
    return card;
}

// Browsing and dropping both send files to installAPKFiles for the device this card was built for.
QWidget* DevicesMirrorTabView::makeAPKCard(const AndroidDevice& device) {
    auto* card = new QuorGlassCard;
    card->setObjectName(QStringLiteral("apkDropCard"));
    card->setTitle(text("APK Installer", "APK Yükleyici"), "shippingbox.fill", accent_);
    auto* browse = makeQuorButton(QuorButtonKind::glass, {}, text("Browse .apk", ".apk Seç"), card);
    browse->setObjectName(QStringLiteral("browseAPKButton"));
    connect(browse, &QPushButton::clicked, this, [this, device] {
        // Cancelling the dialog returns an empty list, and nothing is installed.
        const QStringList chosen = QFileDialog::getOpenFileNames(this, text("Choose .apk files", ".apk dosyalarını seçin"),
                                                                 {}, QStringLiteral("Android (*.apk)"));
        if (chosen.isEmpty()) return;
        std::vector<std::filesystem::path> files;
        // toStdString converts each path to UTF-8.
        for (const auto& file : chosen) files.emplace_back(file.toStdString());
        viewModel_.installAPKFiles(files, device);
    });
    card->addHeaderWidget(browse);

    auto* zone = new FileDropFrame(card);
    zone->setObjectName(QStringLiteral("apkDropZone"));
    zone->setAcceptDrops(true);
    const std::string name = device.displayName();
    // The prompt embeds the device's display name in both languages, so it stays fixed until the
    // next rebuild.
    const QString prompt = quorUIText("Drop any .apk file here to run `adb install -r` directly on " + name,
                                      name + " cihazına `adb install -r` ile yüklemek için .apk dosyasını buraya bırakın",
                                      viewModel_.language());
    zone->setAccessibleName(prompt);
    auto* layout = new QVBoxLayout(zone);
    layout->setContentsMargins(12, 14, 12, 14);
    layout->addWidget(makeQuorSymbolLabel("arrow.down.app.fill", accent_, 22, zone), 0, Qt::AlignHCenter);
    auto* label = makeQuorLabel(prompt, QuorTextRole::secondary, zone);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // The zone's look follows the shared hover flag: an accent fill and border while targeted, the
    // surface color and a subtle border otherwise.
    const auto restyle = [this, zone] {
        const bool targeted = ui_.isAPKDropTargeted();
        zone->setStyleSheet(QStringLiteral("QFrame#apkDropZone { background: %1; border: 1px dashed %2; border-radius: 10px; }")
                                .arg(targeted ? quorCSSColor(accent_, 0.16) : quorCSSColor(T::surface1()),
                                     targeted ? quorCSSColor(accent_) : quorCSSColor(T::borderSubtle())));
    };
    // Applied once now, then again on each flag change while the zone exists.
    restyle();
    connect(&ui_, &DevicesMirrorUIState::isAPKDropTargetedChanged, zone, restyle);
    // The hover flag is kept in ui_, not in the zone, so it is not lost when the zone is rebuilt.
    zone->onTargeted = [this](bool targeted) { ui_.setIsAPKDropTargeted(targeted); };
    zone->onDrop = [this, device](const std::vector<std::filesystem::path>& files) {
        viewModel_.installAPKFiles(files, device);
    };
    card->body()->addWidget(zone);
    return card;
}

QWidget* DevicesMirrorTabView::makeKeysCard(const AndroidDevice& device) {
    const auto language = viewModel_.language();
    auto* card = new QuorGlassCard;
    card->setObjectName(QStringLiteral("hardwareKeysCard"));
    card->setTitle(text("Hardware & Media Keys", "Donanım ve Medya Tuşları"), "dpad.fill", accent_);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // Keys fill a two-column grid in allCases order: index 5 goes to row 5 / 2 = 2, column 5 % 2 =
    // 1.
    constexpr int columns = 2;
    int index = 0;
    for (const auto value : AndroidHardwareKey::allCases) {
        const AndroidHardwareKey key(value);
        auto* button = makeQuorButton(QuorButtonKind::glass, key.symbolName(),
                                      QString::fromStdString(key.localizedTitle(language)), card);
        // The key's raw value goes into the object name, giving each key button its own name for
        // focus restoring.
        button->setObjectName(QStringLiteral("key_") + toQString(key.rawValue()));
        // Both key and device are captured by value.
        connect(button, &QPushButton::clicked, this, [this, key, device] { viewModel_.sendAndroidKey(key, device); });
        grid->addWidget(button, index / columns, index % columns);
        ++index;
    }
    card->body()->addLayout(grid);
    return card;
}

// This card has no title; it holds the one-click actions plus the pull-path field and its button.
QWidget* DevicesMirrorTabView::makeQuickActionsCard(const AndroidDevice& device) {
    auto* card = new QuorGlassCard;
    card->setObjectName(QStringLiteral("quickActionsAndFilesCard"));
    auto* body = card->body();
    auto* screenshot = makeQuorButton(QuorButtonKind::glass, "camera.viewfinder",
                                      text("1-Click Screenshot (Desktop + Clipboard)",
                                           "Tek Tık Ekran Görüntüsü (Masaüstü + Pano)"),
                                      card);
    screenshot->setObjectName(QStringLiteral("screenshotButton"));
    connect(screenshot, &QPushButton::clicked, this, [this, device] { viewModel_.captureAndroidScreenshot(device); });
    body->addWidget(screenshot);

    auto* push = makeQuorButton(QuorButtonKind::glass, "square.and.arrow.up",
                                text("Push File → Phone", "Dosya Gönder → Telefon"), card);
    push->setObjectName(QStringLiteral("pushFileButton"));
    connect(push, &QPushButton::clicked, this, [this, device] {
        // No file filter is given, so any files can be pushed; cancelling pushes nothing.
        const QStringList chosen = QFileDialog::getOpenFileNames(this, text("Choose files to push", "Gönderilecek dosyaları seçin"));
        if (chosen.isEmpty()) return;
        std::vector<std::filesystem::path> files;
        for (const auto& file : chosen) files.emplace_back(file.toStdString());
        viewModel_.pushFiles(files, device);
    });
    body->addWidget(push);

    auto* logcat = makeQuorButton(QuorButtonKind::glass, "terminal.fill",
                                  logcatPanelTitle(),
                                  card);
    logcat->setObjectName(QStringLiteral("logcatPanelButton"));
    // Toggles the panel flag and, when a device is selected, the logcat stream too.
    connect(logcat, &QPushButton::clicked, this, &DevicesMirrorTabView::toggleLogcatPanel);
    body->addWidget(logcat);

    // The field starts from the remembered path, so typed text survives controls rebuilds.
    auto* path = new QLineEdit(ui_.pullRemotePath(), card);
    path->setObjectName(QStringLiteral("pullPathField"));
    path->setPlaceholderText(QStringLiteral("/sdcard/Download/example.pdf"));
    path->setAccessibleName(text("Path on the phone", "Telefondaki yol"));
    // textEdited fires only on user edits, so text set from code does not write back into the
    // state.
    connect(path, &QLineEdit::textEdited, &ui_, &DevicesMirrorUIState::setPullRemotePath);
    body->addWidget(path);
    auto* pull = makeQuorButton(QuorButtonKind::glass, "square.and.arrow.down",
                                text("Pull File → PC", "Dosya Çek → PC"), card);
    pull->setObjectName(QStringLiteral("pullFileButton"));
    connect(pull, &QPushButton::clicked, this,
            [this, device] { viewModel_.pullRemoteFile(ui_.pullRemotePath().trimmed().toStdString(), device); });
    // Pressing Enter in the field clicks Pull.
    connect(path, &QLineEdit::returnPressed, pull, &QPushButton::click);
    body->addWidget(pull);
    return card;
}

QString DevicesMirrorTabView::logcatPanelTitle() const {
    return ui_.showLogcat() ? text("Hide Logcat", "Logcat Gizle") : text("Live Logcat", "Canlı Logcat");
}

// Flips the panel flag, then starts or stops the stream only when it disagrees with the flag;
// showing the panel while logcat already runs leaves it running.
void DevicesMirrorTabView::toggleLogcatPanel() {
    const auto device = viewModel_.selectedAndroidDevice();
    ui_.setShowLogcat(!ui_.showLogcat());
    // Without a selected device only the panel flag changes.
    if (!device) return;
    if (ui_.showLogcat() != viewModel_.isLogcatActive()) viewModel_.toggleLogcat(*device);
}

// --- logcat ---

void DevicesMirrorTabView::updateLogcatCard() {
    // Shown only when the panel flag is on and the selected device is ready; otherwise any
    // existing card is removed.
    const auto device = viewModel_.selectedAndroidDevice();
    const bool wanted = ui_.showLogcat() && device && device->state.isReady();
    if (!wanted) {
        if (logcatCard_) replaceSection(logcatSlot_, logcatCard_, nullptr);
        return;
    }
    // A new card is made only on first show or when the selected serial changes, so the log view
    // and its text persist across controls rebuilds for the same device.
    if (!logcatCard_ || logcatSerial_ != device->serial) {
        logcatSerial_ = device->serial;
        replaceSection(logcatSlot_, logcatCard_, makeLogcatCard());
    }
    // Titles and button texts are refreshed on every call, a reused card included.
    retitleLogcatCard();
}

QWidget* DevicesMirrorTabView::makeLogcatCard() {
    auto* card = new QuorGlassCard;
    card->setObjectName(QStringLiteral("logcatCard"));
    // Left without a title here; retitleLogcatCard fills it in once the card is in its slot.
    card->setTitle({}, "text.alignleft", accent_);
    logTitle_ = card->titleLabel();
    auto* controls = new QHBoxLayout;
    auto* filter = new QLineEdit(QString::fromStdString(viewModel_.logcatFilter()), card);
    filter->setObjectName(QStringLiteral("logcatFilterField"));
    // User edits go to the view model, and changes from the model come back through the connection
    // below.
    connect(filter, &QLineEdit::textEdited, this, [this](const QString& value) { viewModel_.setLogcatFilterText(value); });
    connect(&viewModel_, &LinkStudioViewModel::logcatFilterChanged, filter, [this, filter] {
        const QString value = QString::fromStdString(viewModel_.logcatFilter());
        // The text is replaced only when it differs, so the cursor is not reset while the user
        // types.
        if (filter->text() != value) filter->setText(value);
    });
    controls->addWidget(filter, 1);
    logToggle_ = makeQuorButton(QuorButtonKind::glass, {}, {}, card);
    logToggle_->setObjectName(QStringLiteral("logcatToggleButton"));
    connect(logToggle_, &QPushButton::clicked, this, [this] {
        // Acts on whichever device is selected at click time.
        if (const auto device = viewModel_.selectedAndroidDevice()) viewModel_.toggleLogcat(*device);
    });
    controls->addWidget(logToggle_);
    auto* copy = makeQuorButton(QuorButtonKind::glass, {}, {}, card);
    copy->setObjectName(QStringLiteral("logcatCopyButton"));
    connect(copy, &QPushButton::clicked, this, [this] {
        // Lines are joined with newline separators, with none at the end.
        std::string joined;
        for (const auto& line : viewModel_.logcatLines()) {
            if (!joined.empty()) joined += '\n';
            joined += line;
        }
        viewModel_.copyTextToMacClipboard(joined, "Logcat");
    });
    controls->addWidget(copy);
    auto* clear = makeQuorButton(QuorButtonKind::glass, {}, {}, card);
    clear->setObjectName(QStringLiteral("logcatClearButton"));
    connect(clear, &QPushButton::clicked, this, [this] { viewModel_.clearLogcat(); });
    controls->addWidget(clear);
    card->body()->addLayout(controls);

    logView_ = new QPlainTextEdit(card);
    logView_->setObjectName(QStringLiteral("logcatView"));
    logView_->setReadOnly(true);
    logView_->setUndoRedoEnabled(false);
    logView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    logView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    logView_->setMinimumHeight(220);
    logView_->setStyleSheet(QStringLiteral("QPlainTextEdit { font-family: \"DejaVu Sans Mono\", monospace; font-size: 11px; }"));
    card->body()->addWidget(logView_);
    // Forgetting the shown lines makes the next diff treat the view as empty and load every line.
    shownLogLines_.clear();
    appendNewLogLines();
    return card;
}

void DevicesMirrorTabView::retitleLogcatCard() {
    if (!logcatCard_) return;
    const auto device = viewModel_.selectedAndroidDevice();
    // Falls back to the saved serial when no device is selected.
    logTitle_->setText(QStringLiteral("ADB Logcat · ") + QString::fromStdString(device ? device->displayName() : logcatSerial_));
    logTitle_->show();
    // The button reads Stop while logcat runs and Start otherwise.
    logToggle_->setText(viewModel_.isLogcatActive() ? text("Stop", "Durdur") : text("Start", "Başlat"));
    if (auto* filter = logcatCard_->findChild<QLineEdit*>(QStringLiteral("logcatFilterField"))) {
        const QString placeholder = text("Optional tag filter (e.g. ActivityManager:I)", "İsteğe bağlı filtre (örn. ActivityManager:I)");
        filter->setPlaceholderText(placeholder);
        filter->setAccessibleName(placeholder);
    }
    if (auto* copy = logcatCard_->findChild<QPushButton*>(QStringLiteral("logcatCopyButton"))) copy->setText(text("Copy", "Kopyala"));
    if (auto* clear = logcatCard_->findChild<QPushButton*>(QStringLiteral("logcatClearButton"))) clear->setText(text("Clear", "Temizle"));
}

// The view model keeps a sliding window of the newest lines. The view finds where the
// window moved and only drops the lines that left and adds the ones that came, so a fast
// stream costs the new lines, never a redraw of the whole log.
void DevicesMirrorTabView::appendNewLogLines() {
    if (!logView_) return;
    const auto& lines = viewModel_.logcatLines();
    const std::size_t shown = shownLogLines_.size();
    // dropped counts the leading shown lines that left the window; it stays at shown when no
    // overlap is found.
    std::size_t dropped = shown;
    // Tries each start offset into the shown lines, looking for the first whose tail equals the
    // start of the new lines. With shown a,b,c,d and new c,d,e,f, skips 0 and 1 fail and skip 2
    // matches, so dropped = 2 and kept = 2.
    for (std::size_t skip = 0; skip < shown; ++skip) {
        const std::size_t overlap = shown - skip;
        // A tail longer than the new window cannot match, and comparing it would read past the end
        // of lines.
        if (overlap > lines.size()) continue;
        if (std::equal(shownLogLines_.begin() + static_cast<std::ptrdiff_t>(skip), shownLogLines_.end(), lines.begin())) {
            dropped = skip;
            break;
        }
    }
    const std::size_t kept = shown - dropped;
    // Nothing dropped and nothing new means the view already matches the window.
    if (kept == lines.size() && dropped == 0) return;

    auto* bar = logView_->verticalScrollBar();
    // Being within 4 scroll steps of the bottom counts as following the stream, and the view is
    // then kept at the end.
    const bool following = bar->value() >= bar->maximum() - 4;
    // With no overlap, or nothing shown yet, the whole window is set at once; this also empties
    // the view when the new window is empty.
    if (kept == 0) {
        QString all;
        for (const auto& line : lines) {
            if (!all.isEmpty()) all += QLatin1Char('\n');
            all += QString::fromStdString(line);
        }
        logView_->setPlainText(all);
    } else {
        QTextCursor cursor(logView_->document());
        cursor.beginEditBlock();
        if (dropped > 0) {
            cursor.movePosition(QTextCursor::Start);
            // Selecting from the start across dropped block boundaries removes that many whole
            // lines, along with their newlines.
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, static_cast<int>(dropped));
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        QString added;
        for (std::size_t i = kept; i < lines.size(); ++i) {
            // Each added line is prefixed with a newline, which joins it after the last kept line.
            added += QLatin1Char('\n');
            added += QString::fromStdString(lines[i]);
        }
        // The edit block makes the removal and the insertion one document change.
        cursor.insertText(added);
        cursor.endEditBlock();
    }
    // The copy becomes the baseline for the next diff.
    shownLogLines_ = lines;
    if (following) bar->setValue(bar->maximum());
}

// --- pairing sheet ---

void DevicesMirrorTabView::presentPairSheet() {
    // Clearing the flag closes any open sheet; with WA_DeleteOnClose set, Qt then deletes it.
    if (!ui_.showWirelessSheet()) {
        if (sheet_) sheet_->close();
        return;
    }
    // Setting the flag again while a sheet is open does nothing.
    if (sheet_) return;
    // A fresh sheet each time: its fields start empty.
    sheet_ = new WirelessADBPairSheet(
        viewModel_, [this] { ui_.setShowWirelessSheet(false); }, accent_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

}  // namespace corvane
