// Starts Corvane's pieces the way the application does (the delegate with its tray icon
// and studio window) on the fake adb with three devices and a phone paired over
// loopback, then saves what a person sees, in English and Turkish:
//   tray-<lang>.png, popover-<lang>.png, popover-qr-<lang>.png, menu-<lang>.png,
//   studio-<tab>-<lang>.png, studio-devices-narrowest-<lang>.png.

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <filesystem>

#include "StudioTestSupport.hpp"
#include "TrayTestSupport.hpp"
#include "kit/ui/WidgetChecks.hpp"
#include "app/CorvaneAppDelegate.hpp"
#include "app/views/DevicesMirrorTabView.hpp"
#include "app/views/MenuBarLinkController.hpp"
#include "app/views/MenuBarLinkPopoverView.hpp"
#include "core/companion/CompanionTestClient.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

// Less than this share of pixels apart from the dominant colour is an empty view.
constexpr double minimumDetail = 0.004;

std::filesystem::path screenshotDir() {
    std::filesystem::path dir(CORVANE_SCREENSHOT_DIR);
    std::filesystem::create_directories(dir);
    return dir;
}

// Saves the image, and fails when it shows (nearly) nothing.
void save(const QImage& image, const std::string& name) {
    const auto path = screenshotDir() / (name + ".png");
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()))) << path;
    EXPECT_GT(testing::detailShare(image), minimumDetail) << name << " renders (nearly) empty";
}

QImage grabScreen(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Lets the window system map, place and paint what was just shown.
void settle() { testing::spin(300ms); }

// A real click of the X server's pointer (XTest), as a person's hand would make it.
bool clickAt(const QPoint& point, int button) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                              QString::number(point.y()), QStringLiteral("click"),
                                              QString::number(button)});
    // The click reaches this process's windows only while its event loop runs.
    const bool done = waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 10s);
    return done && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

class StudioScreenshots : public ::testing::TestWithParam<QuorLanguage> {
protected:
    void SetUp() override {
        world.fake.answer({"devices", "-l"},
                          testing::deviceList({testing::readyPhone, testing::wifiPhone, testing::offlinePhone}));
        world.fake.answer({"-s", "R5CW30ABCDE", "shell", "dumpsys", "battery"},
                          testing::captured("battery-samsung-s23.txt"));
        world.fake.answer({"-s", "R5CW30ABCDE", "shell", "wm", "size"}, testing::captured("wm-size.txt"));
        world.store().saveSettings(world.settings);
        // The language toast is gone before the first picture.
        world.environment.toastDuration = 100ms;
        delegate = std::make_unique<CorvaneAppDelegate>(world.environment);
        delegate->onQuit = [] {};
        auto& model = delegate->viewModel();
        model.setLanguage(GetParam());
        delegate->launchFinished();
        ASSERT_TRUE(waitUntil([&] { return model.androidDevices().size() == 3 && !model.isRefreshingDevices(); }));
        // A phone pairs over loopback: its status request makes it an active peer.
        const auto answer = testing::get(model.activeServerPort(), "/api/v1/status",
                                         world.pinHeader() + "X-Corvane-Device: Deniz%27s%20iPhone\r\n"
                                                             "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X)\r\n");
        ASSERT_EQ(answer.status, "200 OK");
        ASSERT_TRUE(waitUntil([&] { return !model.activeCompanionPeers().empty(); }));
        ASSERT_NE(delegate->menuBarController(), nullptr) << "no tray icon although trayer runs";
        controller = delegate->menuBarController();
        ASSERT_TRUE(waitUntil([&] { return !controller->statusItem()->geometry().isEmpty(); }))
            << "the icon was not embedded in the tray";
        settle();
    }

    void TearDown() override {
        if (delegate) delegate->willTerminate();
        delegate.reset();
    }

    std::string lang() const { return GetParam() == QuorLanguage::tr ? "tr" : "en"; }

    StudioWorld world;
    std::unique_ptr<CorvaneAppDelegate> delegate;
    MenuBarLinkController* controller = nullptr;
};

TEST_P(StudioScreenshots, TrayIconPopoverAndMenu) {
    const QRect icon = controller->statusItem()->geometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(icon)) << "icon at " << icon.x() << "," << icon.y();
    // The tray strip with the icon, drawn in the active tint (three devices, a phone).
    const QImage tray = grabScreen(QRect(screen.right() - 199, 0, 200, icon.bottom() + 8));
    save(tray, "tray-" + lang());
    EXPECT_TRUE(testing::containsColour(tray, MenuBarLinkController::activeTint(), 40)) << "no tinted icon in the tray";
    EXPECT_EQ(controller->statusItem()->toolTip(),
              QString::fromUtf8("Corvane \u00B7 3 device(s) \u00B7 LAN :") +
                  QString::number(delegate->viewModel().activeServerPort()));

    // Left click: the popover opens under the icon, on the screen, and reports itself.
    ASSERT_TRUE(clickAt(icon.center(), 1)) << "xdotool could not click (is the xdotool package installed?)";
    auto* popover = controller->popover();
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
    settle();
    EXPECT_TRUE(delegate->viewModel().popoverVisible());
    const QRect placed = popover->frameGeometry();
    EXPECT_TRUE(screen.contains(placed));
    EXPECT_GT(placed.top(), icon.bottom());
    EXPECT_EQ(placed.width(), MenuBarLinkPopoverView::panelWidth);
    EXPECT_EQ(testing::auditView(popover), std::vector<std::string>{});
    save(grabScreen(placed), "popover-" + lang());

    // With the pairing QR code shown.
    QPushButton* showQR = nullptr;
    for (auto* button : popover->findChildren<QPushButton*>())
        if (button->text() == (GetParam() == QuorLanguage::tr ? QString::fromUtf8("QR Göster") : QStringLiteral("Show QR")))
            showQR = button;
    ASSERT_NE(showQR, nullptr);
    showQR->click();
    settle();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_TRUE(screen.contains(popover->frameGeometry()));
    EXPECT_EQ(testing::auditView(popover), std::vector<std::string>{});
    save(grabScreen(popover->frameGeometry()), "popover-qr-" + lang());

    // A second left click on the icon closes it (and does not open it again).
    ASSERT_TRUE(clickAt(icon.center(), 1));
    settle();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(delegate->viewModel().popoverVisible());

    // Right click while it is open: the popover gives way to the context menu.
    testing::spin(400ms);
    ASSERT_TRUE(clickAt(icon.center(), 1));
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
    ASSERT_TRUE(clickAt(icon.center(), 3));
    ASSERT_TRUE(waitUntil([&] { return controller->contextMenu() && controller->contextMenu()->isVisible(); }));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(delegate->viewModel().popoverVisible());
    QMenu* menu = controller->contextMenu();
    settle();
    EXPECT_TRUE(screen.contains(menu->geometry()));
    save(grabScreen(menu->geometry()), "menu-" + lang());
    menu->close();
}

TEST_P(StudioScreenshots, EveryStudioTab) {
    auto& model = delegate->viewModel();
    auto* window = delegate->studioWindowController()->ensureWindow();
    ASSERT_TRUE(window->isVisible());
    window->move(0, 40);  // clear of the tray strip
    for (const auto tab : allStudioTabs) {
        model.setSelectedTab(tab);
        settle();
        const std::string name = "studio-" + std::string(rawValue(tab)) + "-" + lang();
        EXPECT_EQ(testing::auditView(window), std::vector<std::string>{}) << name;
        const QImage shot = window->grab().toImage();
        save(shot, name);
        // The header alone does not make a tab: the part under it must show something too.
        const QImage body = shot.copy(0, shot.height() * 15 / 100, shot.width(), shot.height() * 85 / 100);
        EXPECT_GT(testing::detailShare(body), minimumDetail) << name << ": the tab's own content renders (nearly) empty";
    }
}

// At the window's minimum size, with real X fonts, the devices tab with a ready phone
// selected fits without sideways scrolling and cuts no text off.
TEST_P(StudioScreenshots, DevicesTabAtTheNarrowestWindow) {
    auto& model = delegate->viewModel();
    auto* window = delegate->studioWindowController()->ensureWindow();
    window->move(0, 40);
    window->resize(window->minimumSize());
    model.setSelectedTab(LinkStudioTab::devices);
    model.setSelectedAndroidSerial(std::string("R5CW30ABCDE"));
    settle();
    ASSERT_EQ(window->width(), 1020);
    auto* tab = window->findChild<DevicesMirrorTabView*>();
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->findChild<QWidget*>(QStringLiteral("quickActionsAndFilesCard")), nullptr);
    auto* scroll = tab->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    waitUntil([&] { return testing::auditView(window).empty(); }, 3s);
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(testing::auditView(window), std::vector<std::string>{});
    save(window->grab().toImage(), "studio-devices-narrowest-" + lang());
}

INSTANTIATE_TEST_SUITE_P(Languages, StudioScreenshots, ::testing::Values(QuorLanguage::en, QuorLanguage::tr),
                         [](const auto& info) { return info.param == QuorLanguage::tr ? "tr" : "en"; });

}  // namespace
}  // namespace corvane
