/*
 * Tests the devices tab view over a view model fed by the fake adb. Each DevicesTab starts the
 * world with a device listing, shows the view and settles pending work. Tests select devices by
 * real clicks or keys, then check rows, cards, texts, drops, logcat, transfers and the pairing
 * sheet. Cards are rebuilt through deleteLater, so tests call settle before checking whether a
 * named widget exists.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "DevicesViewsTestSupport.hpp"
#include "app/views/AndroidDeviceListView.hpp"
#include "app/views/DevicesMirrorTabView.hpp"
#include "app/views/WirelessADBPairSheet.hpp"
#include "kit/ui/QuorElidedLabel.hpp"
#include "kit/ui/WidgetChecks.hpp"
#include "kit/ui/QuorGlassTokens.hpp"

namespace corvane {
namespace {

using testing::StudioWorld;
using testing::waitUntil;

// The devices tab shown on a view model over the fake adb.
struct DevicesTab {
    // By default the listing has a ready and an unauthorized device, and 2 devices are expected.
    // Members are built in declaration order (world, model, view), so the model initializer can
    // use the world.
    explicit DevicesTab(const std::string& listing = testing::readyAndUnauthorizedListing(), std::size_t devices = 2)
        : model(testing::startWithDevices(world, listing, devices)),
          view(model, QuorProductPalette::rovuVuzez().accentColor) {
        view.resize(1160, 900);
        view.show();
        settle();
    }
    // Lets queued rebuilds run.
    void settle() {
        // The short spin runs queued rebuilds. Posting DeferredDelete then destroys widgets
        // scheduled with deleteLater, so findChild stops finding removed cards.
        testing::spin(std::chrono::milliseconds(30));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        return view.findChild<W*>(name);
    }
    AndroidDeviceListView* list() const { return view.deviceList(); }
    QModelIndex row(const char* serial) const { return list()->indexOfSerial(serial); }
    QPoint rowCentre(const char* serial) const { return list()->visualRect(row(serial)).center(); }
    void select(const char* serial) {
        // Clicks the viewport at the row's centre, taking the same mouse path a user's click
        // would.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(serial));
        settle();
    }

    StudioWorld world;
    LinkStudioViewModel& model;
    DevicesMirrorTabView view;
};

// A listing with only its header gives zero devices; only the mirror card is built, and its launch
// button is disabled.
TEST(DevicesMirrorTabView, WithoutDevicesShowsTheEmptyMessageAndOnlyTheMirrorCard) {
    DevicesTab tab("List of devices attached\n\n", 0);
    ASSERT_NE(tab.find(QStringLiteral("noDevicesMessage")), nullptr);
    EXPECT_EQ(tab.find<QLabel>(QStringLiteral("deviceCount"))->text(), QStringLiteral("0"));
    EXPECT_EQ(tab.find<QLabel>(QStringLiteral("mirrorSubtitle"))->text(), QStringLiteral("Select a connected Android device"));
    EXPECT_NE(tab.find(QStringLiteral("mirrorLaunchCard")), nullptr);
    // With nothing selected, none of the device-specific cards may exist.
    for (const char* card : {"apkDropCard", "hardwareKeysCard", "quickActionsAndFilesCard", "logcatCard"})
        EXPECT_EQ(tab.find(QString::fromLatin1(card)), nullptr) << card;
    EXPECT_FALSE(tab.find<QPushButton>(QStringLiteral("launchMirrorButton"))->isEnabled());
}

TEST(DevicesMirrorTabView, RowsFollowTheDevicesAndTheSelection) {
    DevicesTab tab;
    ASSERT_TRUE(tab.row("PIXEL7").isValid());
    ASSERT_TRUE(tab.row("UNAUTH01").isValid());
    EXPECT_TRUE(tab.find(QStringLiteral("noDevicesPanel"))->isHidden());
    EXPECT_EQ(tab.find<QLabel>(QStringLiteral("deviceCount"))->text(), QStringLiteral("2"));
    EXPECT_EQ(tab.row("PIXEL7").data().toString(), QStringLiteral("Pixel 7"));
    // A ready USB device carries only the "USB" badge.
    EXPECT_EQ(tab.row("PIXEL7").data(AndroidDeviceListView::badgesRole).toStringList(), QStringList{QStringLiteral("USB")});

    tab.select("PIXEL7");
    EXPECT_EQ(tab.model.selectedAndroidSerial(), std::optional<std::string>("PIXEL7"));
    EXPECT_EQ(tab.list()->selectedSerial(), std::optional<std::string>("PIXEL7"));
    EXPECT_EQ(tab.find<QLabel>(QStringLiteral("mirrorSubtitle"))->text(), QStringLiteral("Pixel 7"));
    for (const char* card : {"apkDropCard", "hardwareKeysCard", "quickActionsAndFilesCard", "usbToWifiButton"})
        EXPECT_NE(tab.find(QString::fromLatin1(card)), nullptr) << card;
    // One button per hardware key.
    EXPECT_NE(tab.find(QStringLiteral("key_home")), nullptr);
    EXPECT_NE(tab.find(QStringLiteral("key_wakeup")), nullptr);

    // A poll that changes nothing leaves the rows alone.
    int resets = 0;
    // The view must not reset its model when a forced refresh returns the same devices; the
    // counter catches any reset.
    QObject::connect(tab.list()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    tab.model.refreshAndroidDevices(true);
    ASSERT_TRUE(waitUntil([&] { return !tab.model.isRefreshingDevices(); }));
    tab.settle();
    EXPECT_EQ(resets, 0);

    // A running mirror: the row's LIVE badge and the stop button.
    auto* launch = tab.find<QPushButton>(QStringLiteral("launchMirrorButton"));
    ASSERT_TRUE(launch->isEnabled());
    EXPECT_EQ(launch->text(), QStringLiteral("Launch scrcpy"));
    QTest::mouseClick(launch, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab.model.activeMirrorSerials().contains("PIXEL7"); }));
    tab.settle();
    // While mirroring, "LIVE" is listed before "USB", and the launch button turns into "Stop
    // Mirror".
    EXPECT_EQ(tab.row("PIXEL7").data(AndroidDeviceListView::badgesRole).toStringList(),
              (QStringList{QStringLiteral("LIVE"), QStringLiteral("USB")}));
    EXPECT_EQ(tab.find<QPushButton>(QStringLiteral("launchMirrorButton"))->text(), QStringLiteral("Stop Mirror"));
}

TEST(DevicesMirrorTabView, UnauthorizedDeviceShowsItsStateChipAndNoDeviceCards) {
    DevicesTab tab;
    // Selection by keyboard: Space on the current row.
    tab.list()->setFocus();
    tab.list()->setCurrentIndex(tab.row("UNAUTH01"));
    QTest::keyClick(tab.list(), Qt::Key_Space);
    tab.settle();
    EXPECT_EQ(tab.model.selectedAndroidSerial(), std::optional<std::string>("UNAUTH01"));
    // An unauthorized device gets a state chip starting with "Unauthorized", also found among its
    // chips. The ready device's chip is empty, and no device cards appear for it.
    const QString state = tab.row("UNAUTH01").data(AndroidDeviceListView::stateChipRole).toString();
    EXPECT_TRUE(state.startsWith(QStringLiteral("Unauthorized"))) << state.toStdString();
    EXPECT_TRUE(tab.row("UNAUTH01").data(AndroidDeviceListView::chipsRole).toStringList().contains(state));
    EXPECT_TRUE(tab.row("PIXEL7").data(AndroidDeviceListView::stateChipRole).toString().isEmpty());
    for (const char* card : {"apkDropCard", "hardwareKeysCard", "quickActionsAndFilesCard", "usbToWifiButton"})
        EXPECT_EQ(tab.find(QString::fromLatin1(card)), nullptr) << card;
    EXPECT_FALSE(tab.find<QPushButton>(QStringLiteral("launchMirrorButton"))->isEnabled());
}

TEST(DevicesMirrorTabView, DroppedAPKIsInstalledOnTheDevice) {
    struct Case {
        const char* target;
        const char* file;
    };
    // Runs once per drop target. The row case first selects UNAUTH01, then drops onto PIXEL7's
    // row, so the install goes to the row's device rather than the selection. "row.APK" shows the
    // extension is accepted in upper case.
    for (const Case& c : {Case{"apkDropZone", "zone.apk"}, Case{"deviceRow", "row.APK"}}) {
        SCOPED_TRACE(c.target);
        DevicesTab tab;
        tab.world.fake.answer({"-s", "PIXEL7", "install", "-r"}, "Success\n");
        // The row drop works whichever device is selected.
        tab.select(std::string(c.target) == "deviceRow" ? "UNAUTH01" : "PIXEL7");
        const auto apk = tab.world.dir.path() / c.file;
        // Writes only "PK"; the fake adb answers the install, so the file need not be a real
        // package.
        std::ofstream(apk) << "PK";
        if (std::string(c.target) == "deviceRow") {
            ASSERT_TRUE(testing::dropFiles(tab.list()->viewport(), {apk}, tab.rowCentre("PIXEL7")));
            // After the drop the row highlight is gone (-1).
            EXPECT_EQ(tab.list()->dropTargetRow(), -1);
        } else {
            auto* zone = tab.find(QString::fromLatin1(c.target));
            ASSERT_NE(zone, nullptr);
            ASSERT_TRUE(testing::dropFiles(zone, {apk}));
        }
        // The install goes to PIXEL7 as "install -r" followed by the APK path, and the zone
        // highlight is cleared afterwards.
        EXPECT_TRUE(testing::adbWasCalledWith(tab.world, {"-s", "PIXEL7", "install", "-r", apk.string()}));
        EXPECT_FALSE(tab.view.ui().isAPKDropTargeted());
    }
}

TEST(DevicesMirrorTabView, DropZoneHighlightsWhileADragHovers) {
    DevicesTab tab;
    tab.select("PIXEL7");
    auto* zone = tab.find(QStringLiteral("apkDropZone"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/app.apk"))});
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(tab.view.ui().isAPKDropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(tab.view.ui().isAPKDropTargeted());
    // Text without file URLs is refused.
    QMimeData words;
    words.setText(QStringLiteral("hello"));
    QDragEnterEvent textEnter(zone->rect().center(), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so a true result could only come from the zone accepting the event.
    textEnter.setAccepted(false);
    QApplication::sendEvent(zone, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    EXPECT_FALSE(tab.view.ui().isAPKDropTargeted());
}

TEST(DevicesMirrorTabView, LogcatPanelStartsAndStopsTheStreamAndFollowsItsWindow) {
    std::string output;
    for (int i = 1; i <= 450; ++i) output += "I/Tag( 1): line " + std::to_string(i) + "\n";
    DevicesTab tab;
    tab.world.fake.hang({"-s", "PIXEL7", "logcat"}, output);
    tab.select("PIXEL7");
    auto* show = tab.find<QPushButton>(QStringLiteral("logcatPanelButton"));
    EXPECT_EQ(show->text(), QStringLiteral("Live Logcat"));
    QTest::mouseClick(show, Qt::LeftButton);
    tab.settle();
    EXPECT_TRUE(tab.view.ui().showLogcat());
    EXPECT_TRUE(tab.model.isLogcatActive());
    EXPECT_EQ(tab.find<QPushButton>(QStringLiteral("logcatPanelButton"))->text(), QStringLiteral("Hide Logcat"));
    auto* log = tab.find<QPlainTextEdit>(QStringLiteral("logcatView"));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(tab.find<QPushButton>(QStringLiteral("logcatToggleButton"))->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(waitUntil([&] {
        return !tab.model.logcatLines().empty() && tab.model.logcatLines().back() == "I/Tag( 1): line 450";
    }));
    tab.settle();
    // The view holds exactly the view model's window of lines, in order.
    QStringList expected;
    for (const auto& line : tab.model.logcatLines()) expected.push_back(QString::fromStdString(line));
    EXPECT_EQ(log->toPlainText(), expected.join(QLatin1Char('\n')));
    // The view's line count must equal maxLogcatLines, and its text must be the model's lines
    // joined by newlines, in the same order.
    EXPECT_EQ(log->document()->blockCount(), static_cast<int>(LinkStudioViewModel::maxLogcatLines));

    auto* filter = tab.find<QLineEdit>(QStringLiteral("logcatFilterField"));
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("Optional tag filter (e.g. ActivityManager:I)"));
    // The filter binds both ways: typing sets the model's filter, and clearing the model empties
    // the field.
    QTest::keyClicks(filter, QStringLiteral("ActivityManager:I"));
    EXPECT_EQ(tab.model.logcatFilter(), "ActivityManager:I");
    tab.model.setLogcatFilter("");
    EXPECT_TRUE(filter->text().isEmpty());

    QTest::mouseClick(tab.find<QPushButton>(QStringLiteral("logcatCopyButton")), Qt::LeftButton);
    // Copy puts exactly the shown lines on the pasteboard; Clear then empties the view.
    EXPECT_EQ(tab.world.pasteboard->currentText, expected.join(QLatin1Char('\n')).toStdString());
    QTest::mouseClick(tab.find<QPushButton>(QStringLiteral("logcatClearButton")), Qt::LeftButton);
    tab.settle();
    EXPECT_TRUE(log->toPlainText().isEmpty());

    // Hiding the panel also stops the stream and removes the logcat card.
    QTest::mouseClick(tab.find<QPushButton>(QStringLiteral("logcatPanelButton")), Qt::LeftButton);
    tab.settle();
    EXPECT_FALSE(tab.view.ui().showLogcat());
    EXPECT_FALSE(tab.model.isLogcatActive());
    EXPECT_EQ(tab.find(QStringLiteral("logcatCard")), nullptr);
}

TEST(DevicesMirrorTabView, PresetChoiceIsSelectedAndStored) {
    DevicesTab tab;
    auto* presets = tab.find<QComboBox>(QStringLiteral("presetPicker"));
    ASSERT_EQ(presets->count(), static_cast<int>(ScrcpyPreset::allCases.size()));
    // setCurrentIndex does not emit activated, so the test emits it by hand to copy the user's
    // pick. Index 2 is lowLatencyWifi; the choice is saved to settings and to the store.
    presets->setCurrentIndex(2);
    emit presets->activated(2);
    EXPECT_EQ(tab.model.selectedScrcpyPreset(), ScrcpyPreset::lowLatencyWifi);
    EXPECT_EQ(tab.model.settings().defaultScrcpyPreset, ScrcpyPreset::lowLatencyWifi);
    EXPECT_EQ(tab.world.store().loadSettings().defaultScrcpyPreset, ScrcpyPreset::lowLatencyWifi);
    // A change made elsewhere shows in the picker.
    tab.model.setSelectedScrcpyPreset(ScrcpyPreset::balanced);
    // A preset set on the model moves the picker, here to index 1 for balanced.
    EXPECT_EQ(presets->currentIndex(), 1);

    auto* onTop = tab.find<QCheckBox>(QStringLiteral("alwaysOnTopSwitch"));
    onTop->click();
    EXPECT_TRUE(tab.model.scrcpyAlwaysOnTop());
}

TEST(DevicesMirrorTabView, TextsFollowTheLanguage) {
    DevicesTab tab;
    tab.select("PIXEL7");
    struct Case {
        QuorLanguage language;
        const char* pull;
        const char* copy;
        const char* subtitle;
    };
    // Switches to Turkish and then back to English, checking the pull and copy buttons and the
    // mirror card's accessible name each time.
    for (const Case& c : {Case{QuorLanguage::tr, "Dosya Çek → PC", "Kurulum Komutunu Kopyala", "60fps scrcpy Ekran Yansıtma"},
                          Case{QuorLanguage::en, "Pull File → PC", "Copy Install Command", "60fps scrcpy Screen Mirroring"}}) {
        tab.model.setLanguage(c.language);
        tab.settle();
        EXPECT_EQ(tab.find<QPushButton>(QStringLiteral("pullFileButton"))->text(), QString::fromUtf8(c.pull));
        EXPECT_EQ(tab.find<QPushButton>(QStringLiteral("copyInstallButton"))->text(), QString::fromUtf8(c.copy));
        EXPECT_EQ(tab.find(QStringLiteral("mirrorLaunchCard"))->accessibleName(), QString::fromUtf8(c.subtitle));
    }
}

TEST(DevicesMirrorTabView, CopyInstallCommandNamesTheDebianPackages) {
    DevicesTab tab;
    QTest::mouseClick(tab.find<QPushButton>(QStringLiteral("copyInstallButton")), Qt::LeftButton);
    // The copied command names the Debian packages, and a toast confirms the copy.
    EXPECT_EQ(tab.world.pasteboard->currentText, std::optional<std::string>("sudo apt install adb scrcpy"));
    EXPECT_EQ(tab.model.toastMessage(), std::optional<std::string>("Copied Install command"));
}

TEST(DevicesMirrorTabView, ARunningTransferShowsItsBarNameAndCancelUntilItEnds) {
    DevicesTab tab;
    // adb's progress line, printed whatever the output is, and then a long wait.
    tab.world.fake.script({"-s", "PIXEL7", "push"}, "printf '[ 37%%] /sdcard/Download/x\\r'\nexec sleep 30\n");
    tab.select("PIXEL7");
    EXPECT_EQ(tab.view.transferCard(), nullptr);
    const auto first = tab.world.dir.write("holiday-video-2026.mp4", std::string(2'000'000, 'v'));
    tab.model.pushFiles({first, tab.world.dir.write("notes.txt", "n")}, *tab.model.selectedAndroidDevice());
    // The card comes at once, before adb has said anything.
    ASSERT_NE(tab.view.transferCard(), nullptr);
    auto* bar = tab.find<QProgressBar>(QStringLiteral("transferProgressBar"));
    ASSERT_NE(bar, nullptr);
    // A progress bar whose maximum is 0 shows Qt's busy indicator.
    EXPECT_EQ(bar->maximum(), 0);  // no percentage yet: busy
    tab.settle();
    EXPECT_TRUE(bar->isVisible());
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 37; }));
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(tab.find<QuorElidedLabel>(QStringLiteral("transferFileName"))->fullText(), "holiday-video-2026.mp4");
    EXPECT_EQ(tab.find<QLabel>(QStringLiteral("transferPosition"))->text(), "1 of 2");
    // Worked example: 37% of 2,000,000 bytes is 740,000 bytes, shown as "740.0 kB" of "2.0 MB" in
    // decimal units. "1 of 2" means the first of the two files.
    EXPECT_EQ(tab.find<QLabel>(QStringLiteral("transferFigures"))->text(),
              QString::fromUtf8("37% \u00B7 740.0 kB of 2.0 MB"));

    // At the window's narrowest, in both languages, nothing of the card is cut off.
    tab.view.resize(980, 900);
    for (const auto language : {QuorLanguage::tr, QuorLanguage::en}) {
        tab.model.setLanguage(language);
        tab.settle();
        EXPECT_EQ(testing::auditView(tab.view.transferCard()), std::vector<std::string>{}) << static_cast<int>(language);
        testing::saveScreenshot(*tab.view.transferCard(),
                                QStringLiteral("devices-transfer-") + (language == QuorLanguage::tr ? "tr" : "en"));
    }
    EXPECT_EQ(tab.view.transferCard()->findChild<QLabel*>(QStringLiteral("transferPosition"))->text(), "1 of 2");

    auto* cancel = tab.find<QPushButton>(QStringLiteral("cancelTransferButton"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Cancelling ends the transfer within 5 s. The card and bar are removed, a named toast
    // appears, and no transfer record is kept.
    ASSERT_TRUE(waitUntil([&] { return !tab.model.isTransferring(); }, std::chrono::seconds(5)));
    tab.settle();
    EXPECT_EQ(tab.view.transferCard(), nullptr);
    EXPECT_EQ(tab.find<QProgressBar>(QStringLiteral("transferProgressBar")), nullptr);
    EXPECT_EQ(tab.model.toastMessage(), std::optional<std::string>("Transfer of holiday-video-2026.mp4 cancelled"));
    EXPECT_TRUE(tab.model.transferRecords().empty());
}

TEST(DevicesMirrorTabView, PullUsesTheTypedPath) {
    DevicesTab tab;
    // With the arguments "-s PIXEL7 pull remote local", $4 is the remote path and $5 the local
    // target, so the script writes "doc" to the target and echoes adb's success line.
    tab.world.fake.script({"-s", "PIXEL7", "pull"}, "printf doc > \"$5\"\necho \"$4: 1 file pulled\"\n");
    tab.select("PIXEL7");
    auto* path = tab.find<QLineEdit>(QStringLiteral("pullPathField"));
    QTest::keyClicks(path, QStringLiteral("/sdcard/Download/example.pdf"));
    EXPECT_EQ(tab.view.ui().pullRemotePath(), QStringLiteral("/sdcard/Download/example.pdf"));
    QTest::mouseClick(tab.find<QPushButton>(QStringLiteral("pullFileButton")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        const auto calls = tab.world.fake.adbCalls();
        return std::any_of(calls.begin(), calls.end(), [](const std::vector<std::string>& call) {
            // The fourth argument (index 3) must be the typed remote path.
            return call.size() >= 4 && call[2] == "pull" && call[3] == "/sdcard/Download/example.pdf";
        });
    }));
}

TEST(DevicesMirrorTabView, PairingSheetValidatesAndDismisses) {
    DevicesTab tab;
    tab.world.fake.answer({"connect", "192.168.1.42:5555"}, "connected to 192.168.1.42:5555\n");
    QTest::mouseClick(tab.find<QPushButton>(QStringLiteral("wirelessPairButton")), Qt::LeftButton);
    ASSERT_TRUE(tab.view.ui().showWirelessSheet());
    auto* sheet = tab.view.pairSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isModal());

    struct Case {
        const char* address;
        const char* code;
        bool pairEnabled;
    };
    // Pair is enabled only when both fields hold more than whitespace; a blank address or a code
    // of only spaces keeps it disabled.
    for (const Case& c : {Case{"", "", false}, Case{"192.168.1.42:37123", "", false}, Case{"192.168.1.42:37123", "   ", false},
                          Case{"  ", "123456", false}, Case{"192.168.1.42:37123", "123456", true}}) {
        sheet->pairAddressField()->setText(QString::fromLatin1(c.address));
        sheet->pairingCodeField()->setText(QString::fromLatin1(c.code));
        EXPECT_EQ(sheet->pairButton()->isEnabled(), c.pairEnabled) << c.address << "|" << c.code;
    }
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    sheet->connectAddressField()->setText(QStringLiteral(" \t"));
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    // Connect needs a non-blank address and accepts surrounding spaces. The recorded adb call
    // carries the address without them.
    sheet->connectAddressField()->setText(QStringLiteral(" 192.168.1.42:5555 "));
    EXPECT_TRUE(sheet->connectButton()->isEnabled());

    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    tab.settle();
    // Connecting closes the sheet and clears both the UI flag and the pairSheet pointer.
    EXPECT_FALSE(tab.view.ui().showWirelessSheet());
    EXPECT_EQ(tab.view.pairSheet(), nullptr);
    EXPECT_TRUE(testing::adbWasCalledWith(tab.world, {"connect", "192.168.1.42:5555"}));

    // Opened again, the fields start empty; Escape dismisses it.
    QTest::mouseClick(tab.find<QPushButton>(QStringLiteral("wirelessPairButton")), Qt::LeftButton);
    // A sheet opened again is new, with empty fields, and Escape dismisses it just like connecting
    // does.
    sheet = tab.view.pairSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->pairAddressField()->text().isEmpty());
    EXPECT_TRUE(sheet->connectAddressField()->text().isEmpty());
    QTest::keyClick(sheet, Qt::Key_Escape);
    tab.settle();
    EXPECT_FALSE(tab.view.ui().showWirelessSheet());
    EXPECT_EQ(tab.view.pairSheet(), nullptr);
}

TEST(DevicesMirrorTabView, StateStartsOverWithEachView) {
    // A fresh UI state has no sheet, no logcat, no drop highlight and an empty pull path.
    DevicesMirrorUIState state;
    EXPECT_FALSE(state.showWirelessSheet());
    EXPECT_FALSE(state.showLogcat());
    EXPECT_FALSE(state.isAPKDropTargeted());
    EXPECT_TRUE(state.pullRemotePath().isEmpty());
}

}  // namespace
}  // namespace corvane
