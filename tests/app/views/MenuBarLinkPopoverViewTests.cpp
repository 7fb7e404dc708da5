/*
 * Tests the menu-bar popover panel: its fixed width, bridge status, caps on device and phone rows,
 * rendering only while open, transport icons and battery colours, mirror buttons, the QR preview,
 * secret clipboard marking, Escape and text that must fit in both languages. Two tests cover pure
 * helpers: the static placement next to the tray icon and the QR pixmap drawing. The fixture's
 * helpers call render() before each search, so they see current model state whether or not the
 * popover is open. They count only widgets visible relative to the view, found by object name or
 * exact text.
 */
#include "app/views/MenuBarLinkPopoverView.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "TrayTestSupport.hpp"
#include "kit/ui/WidgetChecks.hpp"
#include "app/views/QRCodePixmap.hpp"
#include "kit/ui/QuorElidedLabel.hpp"
#include "kit/ui/QuorGlassTokens.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

// The same accent colour is given to the view and used by the icon colour checks.
const QColor accent = QuorProductPalette::rovuVuzez().accentColor;

class MenuBarLinkPopoverViewTest : public ::testing::Test {
protected:
    LinkStudioViewModel& start(bool server = false) {
        world.settings.autoStartServer = server;
        auto& model = world.start();
        // The open-studio callback only counts calls; no studio window exists in these tests.
        view = std::make_unique<MenuBarLinkPopoverView>(model, [this] { ++studioOpened; }, accent);
        return model;
    }
    template <class T = QWidget>
    QList<T*> named(const char* name) {
        // render() runs first because a closed popover does not update itself.
        view->render();
        QList<T*> found;
        for (auto* widget : view->findChildren<T*>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(view.get())) found.push_back(widget);
        return found;
    }
    // Matches exact visible text and returns the first hit, or null when there is none.
    QPushButton* button(const QString& text) {
        view->render();
        for (auto* b : view->findChildren<QPushButton*>())
            if (b->isVisibleTo(view.get()) && b->text() == text) return b;
        return nullptr;
    }
    bool showsText(const QString& text) {
        view->render();
        for (auto* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()) && label->text() == text) return true;
        return false;
    }

    StudioWorld world;
    std::unique_ptr<MenuBarLinkPopoverView> view;
    int studioOpened = 0;
};

TEST_F(MenuBarLinkPopoverViewTest, EmptyStateAndBridgeOffInBothLanguages) {
    auto& model = start(false);
    // The width is fixed by panelWidth, not by the content.
    EXPECT_EQ(view->width(), MenuBarLinkPopoverView::panelWidth);
    EXPECT_EQ(named("bridgeStatus").size(), 1);
    EXPECT_TRUE(showsText("Bridge Off"));
    EXPECT_TRUE(showsText("Connected Devices"));
    EXPECT_TRUE(showsText("No Android USB/Wi-Fi or Companion phones active yet. Scan QR to pair."));
    model.setLanguage(QuorLanguage::tr);
    EXPECT_TRUE(showsText("Köprü Kapalı"));
    EXPECT_TRUE(showsText("Bağlı Cihazlar"));
    EXPECT_TRUE(showsText("Henüz bağlı Android veya Companion telefon yok. Eşleştirmek için QR okutun."));
    // After the language change every action button is looked up by its Turkish title.
    for (const char* title : {"Pano Gönder", "URL Kopyala", "QR Göster", "2. Ekran", "Stüdyoyu Aç", "Çıkış"})
        EXPECT_NE(button(QString::fromUtf8(title)), nullptr) << title;
}

TEST_F(MenuBarLinkPopoverViewTest, RunningBridgeShowsItsPortInTheSuccessColour) {
    auto& model = start(true);
    // Autostart is on, so the server already runs when the view is built.
    ASSERT_TRUE(model.isServerRunning());
    // The bridge status shows a colon and the bound port.
    EXPECT_TRUE(showsText(QStringLiteral(":%1").arg(model.activeServerPort())));
    const auto dots = view->findChildren<QLabel*>();
    // A 7×7 label whose pixmap holds the success colour acts as the running indicator.
    EXPECT_TRUE(std::any_of(dots.begin(), dots.end(), [](QLabel* label) {
        return label->size() == QSize(7, 7) &&
               testing::containsColour(label->pixmap().toImage(), QuorGlassTokens::success(), 10);
    }));
}

TEST_F(MenuBarLinkPopoverViewTest, ListsAtMostThreeDevicesAndTwoPhones) {
    auto& model = start(false);
    // Five listings and three phones, more than the panel shows.
    ASSERT_TRUE(testing::showDevices(
        world, {testing::readyPhone, testing::offlinePhone, testing::wifiPhone,
                "AAA0000001             unauthorized usb:1-5 transport_id:10\n",
                "AAA0000002             device usb:1-6 product:a model:Extra device:a transport_id:11\n"}));
    for (int i = 1; i <= 3; ++i) testing::addPhone(model, "Phone " + std::to_string(i), "10.0.0." + std::to_string(i));
    // Only three device rows and two phone rows appear, and the empty-state row is gone.
    EXPECT_EQ(named("androidRow").size(), 3);
    EXPECT_EQ(named("phoneRow").size(), 2);
    EXPECT_TRUE(named("emptyDevices").empty());
    // Ready devices get a mirror button, the offline one none.
    EXPECT_EQ(named("mirrorButton").size(), 2);
    EXPECT_TRUE(showsText("LAN"));
}

// Closed, the popover spends nothing on the polls; it shows the current state
// when it opens and follows changes while it is open.
TEST_F(MenuBarLinkPopoverViewTest, RendersWhenOpenedAndWhileOpenOnly) {
    auto& model = start(false);
    // Unlike named(), this counts without calling render(), so it sees only what the view rendered
    // on its own.
    const auto rows = [&](const char* name) {
        int count = 0;
        for (auto* widget : view->findChildren<QWidget*>(QString::fromLatin1(name)))
            count += widget->isVisibleTo(view.get()) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(testing::showDevices(world, {testing::readyPhone}));
    QCoreApplication::processEvents();
    // The listing changed while the popover was closed, so no row was built even after events ran.
    EXPECT_EQ(rows("androidRow"), 0);

    // Opening renders the current state at once, with an empty anchor rectangle.
    view->showNextTo(QRect());
    EXPECT_EQ(rows("androidRow"), 1);
    testing::addPhone(model, "Phone 1", "10.0.0.1");
    // While open, the view follows model changes through the event loop, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return rows("phoneRow") == 1; }));
    // Closing here leaves no open popover behind for teardown.
    view->close();
}

TEST_F(MenuBarLinkPopoverViewTest, OfflineDeviceHasAnOrangeIconAndNoMirrorButton) {
    start(false);
    ASSERT_TRUE(testing::showDevices(world, {testing::offlinePhone}));
    const auto rows = named("androidRow");
    ASSERT_EQ(rows.size(), 1);
    const auto* icon = rows[0]->findChild<QLabel*>("transportIcon");
    ASSERT_NE(icon, nullptr);
    // The accessible name carries the transport symbol: a cable for USB, "wifi" for a wireless
    // device.
    EXPECT_EQ(icon->accessibleName(), "cable.connector");
    // Offline shows the warning colour and never the accent colour.
    EXPECT_TRUE(testing::containsColour(icon->pixmap().toImage(), QuorGlassTokens::warning(), 10));
    EXPECT_FALSE(testing::containsColour(icon->pixmap().toImage(), accent, 10));
    EXPECT_EQ(rows[0]->findChild<QPushButton*>("mirrorButton"), nullptr);
}

TEST_F(MenuBarLinkPopoverViewTest, MirrorButtonStartsAndStopsTheMirror) {
    auto& model = start(false);
    // The battery query is answered for the wireless device's serial, so its row shows a level.
    world.fake.answer({"-s", "192.168.1.50:5555", "shell", "dumpsys", "battery"},
                      testing::captured("battery-samsung-s23.txt"));
    ASSERT_TRUE(testing::showDevices(world, {testing::wifiPhone}));
    const auto rows = named("androidRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->findChild<QLabel*>("transportIcon")->accessibleName(), "wifi");
    EXPECT_TRUE(testing::containsColour(rows[0]->findChild<QLabel*>("transportIcon")->pixmap().toImage(), accent, 10));
    // Charging: the level in the success colour.
    const auto* battery = rows[0]->findChild<QLabel*>("battery");
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->text(), "85%");
    // The colour is checked through the CSS form that quorCSSColor produces in the battery label's
    // style sheet.
    EXPECT_TRUE(battery->styleSheet().contains(quorCSSColor(QuorGlassTokens::success())));

    ASSERT_NE(button("Mirror"), nullptr);
    // Each button() call re-renders, so after the click the row is rebuilt with a "Stop" button in
    // place of "Mirror".
    button("Mirror")->click();
    EXPECT_EQ(model.activeMirrorSerials(), std::set<std::string>{"192.168.1.50:5555"});
    ASSERT_NE(button("Stop"), nullptr);
    button("Stop")->click();
    // Stop removes the serial, and the row offers "Mirror" again.
    EXPECT_TRUE(model.activeMirrorSerials().empty());
    EXPECT_NE(button("Mirror"), nullptr);
}

TEST_F(MenuBarLinkPopoverViewTest, ShowQRWithoutAnImageShowsNothingUntilOneIsMade) {
    // A token too long for any QR code: the pairing image cannot be made.
    world.settings.sessionToken = std::string(3000, 'a');
    auto& model = start(false);
    // With no image, the flag below can be on while nothing is drawn.
    ASSERT_FALSE(model.pairingQRImage().has_value());
    button("Show QR")->click();
    // The preview flag turns on even though there is no image.
    EXPECT_TRUE(view->ui().showQRPreview());
    EXPECT_NE(button("Hide QR"), nullptr);
    // No preview widget is shown until an image exists.
    EXPECT_TRUE(named("qrPreview").empty());

    // A short token makes an encodable URL; regenerating builds the image, and the next render
    // shows the preview.
    model.updateSettings(false, [](LinkSettings& s) { s.sessionToken = "feedfacecafebeef00112233"; });
    model.regenerateQRCodes();
    ASSERT_TRUE(model.pairingQRImage().has_value());
    ASSERT_EQ(named("qrPreview").size(), 1);
    EXPECT_TRUE(showsText("PIN: 123456"));
    const auto* url = view->findChild<QuorElidedLabel*>("pairingURL");
    // The label keeps the full URL even when it displays an elided form.
    EXPECT_EQ(url->fullText().toStdString(), model.pairingURLString());
    const QImage qr = view->findChild<QLabel*>("qrImage")->pixmap().toImage();
    EXPECT_EQ(qr.size(), QSize(160, 160));
    // The pixel at (3,3) is white, so the drawing starts with a light margin.
    EXPECT_EQ(qr.pixelColor(3, 3), QColor(Qt::white));

    // Hiding removes the preview section from the view.
    button("Hide QR")->click();
    EXPECT_TRUE(named("qrPreview").empty());
}

TEST_F(MenuBarLinkPopoverViewTest, CopyURLMarksTheClipboardSecret) {
    auto& model = start(false);
    button("Copy URL")->click();
    EXPECT_EQ(world.pasteboard->currentText, model.pairingURLString());
    EXPECT_NE(std::find(world.pasteboard->currentTypes.begin(), world.pasteboard->currentTypes.end(),
                        std::string(LinkPasteboard::secretHintType)),
              world.pasteboard->currentTypes.end());
}

TEST_F(MenuBarLinkPopoverViewTest, EscapeClosesThePopoverAndReportsIt) {
    start(false);
    // The spy counts emissions of the closed signal.
    QSignalSpy closed(view.get(), &MenuBarLinkPopoverView::closed);
    view->showNextTo({});
    ASSERT_TRUE(view->isVisible());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    // One Escape closes the popover and emits closed exactly once.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MenuBarLinkPopoverViewTest, NoTextIsCutInEitherLanguage) {
    auto& model = start(true);
    world.fake.answer({"-s", "R5CW30ABCDE", "shell", "dumpsys", "battery"}, testing::captured("battery-samsung-s23.txt"));
    ASSERT_TRUE(testing::showDevices(world, {testing::readyPhone, testing::offlinePhone, testing::wifiPhone}));
    // A long phone name and the QR preview put the widest content into the panel.
    testing::addPhone(model, "A phone with a very long name that cannot fit in the row", "10.0.0.1");
    view->ui().setShowQRPreview(true);
    for (const auto language : {QuorLanguage::en, QuorLanguage::tr}) {
        model.setLanguage(language);
        view->showNextTo({});
        // The audit lists any cut text; an empty list passes, and the language number marks a
        // failing pass.
        EXPECT_EQ(testing::auditView(view.get()), std::vector<std::string>{}) << static_cast<int>(language);
        // Long content must not widen the panel.
        EXPECT_EQ(view->width(), MenuBarLinkPopoverView::panelWidth);
        // Closing before the next pass makes showNextTo render again in the new language.
        view->close();
    }
}

// --- placement ---

TEST(MenuBarLinkPopoverPlacement, NextToTheIconAndOnItsScreen) {
    // Worked with a 326×400 panel on a 1280×800 screen.
    const QRect screen(0, 0, 1280, 800);
    const QSize size(326, 400);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {"top panel, middle", {600, 0, 24, 24}, {449, 28}},
        {"top panel, right edge", {1256, 0, 24, 24}, {1280 - 326, 28}},
        {"bottom panel", {600, 776, 24, 24}, {449, 776 - 4 - 400}},
        {"left edge", {0, 0, 24, 24}, {0, 28}},
        {"unknown", {}, {477, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarLinkPopoverView::placement(c.anchor, size, screen), c.expected) << c.name;
    // On a second screen to the right.
    EXPECT_EQ(MenuBarLinkPopoverView::placement({2540, 0, 20, 20}, size, QRect(1280, 0, 1280, 1024)),
              QPoint(2560 - 326, 24));
}

// --- the QR drawing ---

TEST(QRCodePixmap, EveryModuleIsAWholeSquareOfPixels) {
    const auto image = LinkNetworkHelpers::generateQRCodeImage("http://192.168.1.20:54420/?token=abc", 220);
    ASSERT_TRUE(image.has_value());
    // The module grid is redrawn into a 148 px square.
    const QImage drawn = qrCodePixmap(*image, 148).toImage();
    ASSERT_EQ(drawn.size(), QSize(148, 148));
    // Pixels per module in the source: the quiet zone is four modules.
    int scale = 1;
    // The first dark pixel on the diagonal is the finder pattern's corner, which lies four modules
    // in, so for example i = 20 gives 5 pixels per module.
    for (int i = 0; i < image->size; ++i)
        if (image->isDark(i, i)) {
            scale = i / 4;
            break;
        }
    // The module count includes the quiet zone on both sides.
    const int modules = image->size / scale;
    const int pixel = 148 / modules;
    // Leftover pixels are split evenly, e.g. 33 modules at 4 px leave 16 px, giving an offset of
    // 8.
    const int offset = (148 - pixel * modules) / 2;
    // At least two pixels per module keeps the first and last corner of each square distinct.
    ASSERT_GE(pixel, 2);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            for (const auto& [dx, dy] : {std::pair{0, 0}, {pixel - 1, pixel - 1}}) {
                const bool dark = drawn.pixelColor(offset + x * pixel + dx, offset + y * pixel + dy) == QColor(Qt::black);
                ASSERT_EQ(dark, image->isDark(x * scale, y * scale)) << x << "," << y;
            }
}

}  // namespace
}  // namespace corvane
