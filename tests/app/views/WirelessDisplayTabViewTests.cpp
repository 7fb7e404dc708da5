/*
 * Exercises the wireless display tab on top of a started studio world. DisplayTab owns the world,
 * the model and the view. Its config() reads the display settings held by the live model, and
 * stored() reloads them from the store, so each control change can be checked both in memory and
 * as persisted. Tests go through named child widgets, and the streaming test also waits on
 * asynchronous model state.
 */
#include "app/views/WirelessDisplayTabView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "ViewTestSupport.hpp"
#include "app/views/QRCodeImageView.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "support/XvfbServer.hpp"

namespace corvane {
namespace {

using testing::child;
using testing::StudioWorld;
using testing::waitUntil;

struct DisplayTab {
    explicit DisplayTab(bool autoStart = false) {
        world.settings.autoStartServer = autoStart;
        model = &world.start();
        view = std::make_unique<WirelessDisplayTabView>(*model, testing::testAccent());
        view->resize(1160, 760);
        view->show();
    }
    // Returns a reference into the model's current settings; stored() loads a fresh copy from the
    // store on each call.
    const WirelessDisplayConfig& config() const { return model->settings().displayConfig; }
    WirelessDisplayConfig stored() const { return world.store().loadSettings().displayConfig; }

    StudioWorld world;
    LinkStudioViewModel* model = nullptr;
    std::unique_ptr<WirelessDisplayTabView> view;
};

TEST(WirelessDisplayTabView, NumbersAreFormattedWhateverTheLocale) {
    const QLocale previous;
    // Turkish uses a comma as the decimal separator and puts the percent sign first. The dotted,
    // trailing-percent results show the formatting ignores the default locale.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // One decimal place, rounded: 29.96 gives "30.0" and 12.34 gives "12.3".
    EXPECT_EQ(WirelessDisplayTabView::framesPerSecondText(29.96), "30.0");
    EXPECT_EQ(WirelessDisplayTabView::framesPerSecondText(12.34), "12.3");
    EXPECT_EQ(WirelessDisplayTabView::framesPerSecondText(0), "0.0");
    EXPECT_EQ(WirelessDisplayTabView::qualityPercentText(0.72), "72%");
    EXPECT_EQ(WirelessDisplayTabView::qualityPercentText(0.4), "40%");
    EXPECT_EQ(WirelessDisplayTabView::qualityPercentText(0.95), "95%");
    QLocale::setDefault(previous);
}

TEST(WirelessDisplayTabView, ControlsWriteTheDisplaySettings) {
    DisplayTab tab;
    auto& view = *tab.view;
    EXPECT_TRUE(child(view, "fps30Button")->isChecked());
    // The frame-rate buttons are exclusive: checking 60 unchecks 30.
    QTest::mouseClick(child(view, "fps60Button"), Qt::LeftButton);
    EXPECT_EQ(tab.config().targetFPS, 60);
    EXPECT_EQ(tab.stored().targetFPS, 60);
    EXPECT_FALSE(child(view, "fps30Button")->isChecked());

    auto* width = child<QComboBox>(view, "maxWidthPicker");
    EXPECT_EQ(width->currentText(), "1600px");
    width->setFocus();
    // From the default 1600px, one step down selects the next width, 1920.
    QTest::keyClick(width, Qt::Key_Down);
    EXPECT_EQ(tab.config().maxWidth, 1920);
    EXPECT_EQ(tab.stored().maxWidth, 1920);

    // 0.72 sits between the slider's steps: the label shows it as it is, the handle the nearest step.
    auto* quality = child<QSlider>(view, "qualitySlider");
    auto* percent = child<QLabel>(view, "qualityValueLabel");
    EXPECT_EQ(percent->text(), "72%");
    // The slider appears to run in steps of 0.05 from 0.40, index 0 at Home, to 0.95 at End, index
    // 11. 0.72 rounds to the 0.70 step, index 6, so one step right lands on 0.75.
    EXPECT_EQ(quality->value(), 6);
    quality->setFocus();
    QTest::keyClick(quality, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(tab.config().jpegQuality, 0.75);
    EXPECT_EQ(percent->text(), "75%");
    QTest::keyClick(quality, Qt::Key_End);
    EXPECT_DOUBLE_EQ(tab.stored().jpegQuality, 0.95);
    EXPECT_EQ(percent->text(), "95%");
    QTest::keyClick(quality, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(tab.config().jpegQuality, 0.40);

    auto* cursor = child<QCheckBox>(view, "cursorSwitch");
    EXPECT_TRUE(cursor->isChecked());
    EXPECT_EQ(cursor->accessibleName(), "Include Mouse Cursor");
    QTest::mouseClick(cursor, Qt::LeftButton);
    EXPECT_FALSE(tab.config().showCursor);
    EXPECT_FALSE(tab.stored().showCursor);

    // Settings changed elsewhere show up in the controls.
    tab.model->updateSettings(false, [](LinkSettings& s) { s.displayConfig.targetFPS = 15; });
    EXPECT_TRUE(child(view, "fps15Button")->isChecked());
}

TEST(WirelessDisplayTabView, ViewerCardCopiesTheURLAndOpensOnlyWhileTheServerRuns) {
    DisplayTab tab;
    auto& view = *tab.view;
    auto* open = child(view, "openViewerButton");
    // The open button stays hidden while the server is stopped, but the URL can already be copied.
    EXPECT_FALSE(open->isVisible());
    EXPECT_EQ(child<QLineEdit>(view, "viewerURLField")->text().toStdString(), tab.model->displayViewerURLString());
    QTest::mouseClick(child(view, "copyDisplayURLButton"), Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText, tab.model->displayViewerURLString());
    EXPECT_EQ(tab.model->toastMessage(), "Copied Display URL");
    EXPECT_EQ(tab.world.pasteboard->currentTypes,
              (std::vector<std::string>{"text/plain", std::string(LinkPasteboard::secretHintType)}));

    // Starting the server reveals the open button and refreshes the URL field.
    tab.model->startCompanionServer(true);
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(child<QLineEdit>(view, "viewerURLField")->text().toStdString(), tab.model->displayViewerURLString());
    auto* qr = view.findChild<QRCodeImageView*>();
    ASSERT_TRUE(qr && qr->hasImage());
    // The QR image keeps the model's size and fits within the widget.
    EXPECT_EQ(qr->image().width(), tab.model->displayQRImage()->size);
    EXPECT_LE(qr->image().width(), qr->width());
}

TEST(WirelessDisplayTabView, WithoutAnXDisplayThePermissionCardShowsUntilOneIsReachableThenStreams) {
    // Clears the display variable so that no X display is reachable.
    testing::ScopedDisplayVariable noDisplay(nullptr);
    DisplayTab tab;
    auto& view = *tab.view;
    ASSERT_FALSE(tab.model->hasScreenRecordingPermission());
    EXPECT_TRUE(view.permissionCard()->isVisible());
    EXPECT_EQ(child(view, "streamButton")->text(), "Start Stream");
    EXPECT_EQ(child<QLabel>(view, "statusValue")->text(), "Idle");
    EXPECT_EQ(child<QLabel>(view, "liveFPSValue")->text(), "0.0");
    EXPECT_EQ(child<QLabel>(view, "framesSentValue")->text(), "0");
    // The card must show the permission-denied error's English description in one of its labels.
    const auto reason = QString::fromStdString(WirelessDisplayError::permissionDenied().errorDescription(QuorLanguage::en));
    EXPECT_FALSE(view.permissionCard()->findChildren<QLabel*>().isEmpty());
    bool explained = false;
    for (auto* label : view.permissionCard()->findChildren<QLabel*>()) explained |= label->text() == reason;
    EXPECT_TRUE(explained);

    testing::XvfbServer xvfb(1024, 768);
    ASSERT_TRUE(xvfb.running()) << xvfb.failure();
    // Points the display variable at the Xvfb server; the recheck button then finds it and hides
    // the card.
    testing::ScopedDisplayVariable display(xvfb.name().c_str());
    QTest::mouseClick(child(view, "checkDisplayAgainButton"), Qt::LeftButton);
    EXPECT_TRUE(tab.model->hasScreenRecordingPermission());
    EXPECT_FALSE(view.permissionCard()->isVisible());
    auto* picker = child<QComboBox>(view, "displayPicker");
    // The display list fills asynchronously, so the test waits for at least one entry.
    ASSERT_TRUE(waitUntil([&] { return picker->count() > 0; }));
    EXPECT_EQ(picker->currentIndex(), 0);
    // With no display chosen in the settings, the first entry's ID is compared against 0.
    EXPECT_EQ(picker->currentData().toUInt(), tab.config().selectedDisplayID.value_or(0) );
    EXPECT_EQ(picker->accessibleName(), "Target Display");

    // Streaming: the main button and the stat boxes follow the display service.
    auto* stream = child(view, "streamButton");
    // Streaming starts asynchronously. The button text, status and stat labels follow the display
    // service's stats.
    QTest::mouseClick(stream, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab.model->isDisplayStreaming(); }));
    EXPECT_EQ(stream->text(), "Stop Stream");
    EXPECT_EQ(child<QLabel>(view, "statusValue")->text(), "LIVE");
    const auto& stats = tab.model->displayStats();
    EXPECT_EQ(child<QLabel>(view, "framesSentValue")->text(), QString::number(stats.framesSent));
    EXPECT_EQ(child<QLabel>(view, "liveFPSValue")->text(), WirelessDisplayTabView::framesPerSecondText(stats.currentFPS));
    EXPECT_EQ(child<QLabel>(view, "lastFrameValue")->text().toStdString(),
              QuorByteFormatter::format(stats.lastFrameBytes));
    // Stopping resets the status to Idle and the counters to zero, including "0 B" for the last
    // frame.
    QTest::mouseClick(stream, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !tab.model->isDisplayStreaming(); }));
    EXPECT_EQ(stream->text(), "Start Stream");
    EXPECT_EQ(child<QLabel>(view, "statusValue")->text(), "Idle");
    EXPECT_EQ(child<QLabel>(view, "framesSentValue")->text(), "0");
    EXPECT_EQ(child<QLabel>(view, "lastFrameValue")->text(), "0 B");
}

TEST(WirelessDisplayTabView, LanguageSwitchRetitlesAtOnce) {
    DisplayTab tab;
    tab.model->setLanguage(QuorLanguage::tr);
    EXPECT_EQ(child(*tab.view, "streamButton")->text(), "Yayını Başlat");
    EXPECT_EQ(child<QLabel>(*tab.view, "statusValue")->text(), "Beklemede");
    EXPECT_EQ(child(*tab.view, "refreshDisplaysButton")->text(), "Yenile");
    EXPECT_EQ(child<QCheckBox>(*tab.view, "cursorSwitch")->accessibleName(), "Fare İmlecini Göster");
    EXPECT_EQ(child(*tab.view, "copyDisplayURLButton")->text(), "/display URL Kopyala");
}

TEST(WirelessDisplayTabView, Screenshots) {
    // Without a display, the screenshots show the permission card.
    testing::ScopedDisplayVariable noDisplay(nullptr);
    StudioWorld world;
    auto& model = world.start();
    testing::saveTabScreenshots(model, "display", [&](QWidget* host) {
        return new WirelessDisplayTabView(model, testing::testAccent(), host);
    });
}

}  // namespace
}  // namespace corvane
