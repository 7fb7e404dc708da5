/*
 * Tests the menu-bar status: first the pure mapping from status facts to the icon's appearance and
 * the icon's tint, then MenuBarLinkController running on a started world. Appearance is a symbol,
 * an active flag, a short title and a tooltip. The controller's status item follows devices,
 * phones and mirrors. Left click, right click and Escape open or close the popover, and each
 * visibility change is reported through a callback. The context menu's items and actions and
 * teardown are covered last. The fixture's start() builds the controller with callbacks that count
 * studio openings, record each visibility report in order and count quits, so tests assert on
 * those fields.
 */
#include "app/views/MenuBarLinkController.hpp"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "TrayTestSupport.hpp"
#include "kit/ui/WidgetChecks.hpp"
#include "app/views/MenuBarLinkPopoverView.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

// --- what the icon shows ---

struct AppearanceCase {
    const char* name;
    MenuBarStatusFacts facts;
    // The full appearance the facts must map to: symbol, active flag, title and tooltip.
    MenuBarStatusAppearance expected;
};

TEST(MenuBarStatusAppearance, FollowsDevicesPhonesMirrorsDisplayAndServer) {
    constexpr std::string_view phone = "iphone.and.arrow.forward";
    constexpr std::string_view screens = "rectangle.on.rectangle.angled";
    const std::string off = " \u00B7 Bridge Off";
    // Each case is a facts value and the exact expected appearance.
    const AppearanceCase cases[] = {
        {"nothing", {}, {phone, false, "", "Corvane \u00B7 0 device(s)" + off}},
        {"battery", {1, 0, 0, false, 85, false, 0}, {phone, true, " 85%", "Corvane \u00B7 1 device(s)" + off}},
        {"ready and phone", {1, 1, 0, false, {}, true, 8765}, {phone, true, " 2", "Corvane \u00B7 2 device(s) \u00B7 LAN :8765"}},
        {"phone only", {0, 1, 0, false, {}, false, 0}, {phone, true, " 1", "Corvane \u00B7 1 device(s)" + off}},
        {"display only", {0, 0, 0, true, {}, false, 0}, {screens, true, " LIVE", "Corvane \u00B7 0 device(s)" + off}},
        {"display and phone", {0, 1, 0, true, {}, false, 0}, {screens, true, " 1", "Corvane \u00B7 1 device(s)" + off}},
        {"mirror of a device gone", {0, 0, 1, false, {}, false, 0}, {phone, true, "", "Corvane \u00B7 0 device(s)" + off}},
        {"server idle", {0, 0, 0, false, {}, true, 54420}, {phone, false, "", "Corvane \u00B7 0 device(s) \u00B7 LAN :54420"}},
    };
    // The case name is printed on failure to identify the row.
    for (const auto& c : cases) EXPECT_EQ(menuBarStatusAppearance(c.facts), c.expected) << c.name;
}

TEST(MenuBarStatusAppearance, ActiveIconsAreTintedIdleOnesNot) {
    // The icon is rendered at 32 px and searched for the active tint within a tolerance of 10.
    const auto tinted = [](const MenuBarStatusFacts& facts) {
        const auto icon = MenuBarLinkController::statusIcon(menuBarStatusAppearance(facts));
        return testing::containsColour(icon.pixmap(32).toImage(), MenuBarLinkController::activeTint(), 10);
    };
    // Empty facts give an idle icon with no tint, while a live display or a running mirror tints
    // it.
    EXPECT_FALSE(tinted({}));
    EXPECT_TRUE(tinted({0, 0, 0, true, {}, false, 0}));
    EXPECT_TRUE(tinted({0, 0, 1, false, {}, false, 0}));
    // The tint is an exact fixed colour, so other tests can search for it by value.
    EXPECT_EQ(MenuBarLinkController::activeTint(), QColor::fromRgbF(0.4f, 0.85f, 0.94f));
}

// --- the controller on the view model ---

class MenuBarLinkControllerTest : public ::testing::Test {
protected:
    LinkStudioViewModel& start(bool server) {
        // Set before world.start() so the server is, or is not, running when the controller first
        // renders.
        world.settings.autoStartServer = server;
        auto& model = world.start();
        controller = std::make_unique<MenuBarLinkController>(
            model, [this] { ++studioOpened; }, [this](bool visible) { reports.push_back(visible); });
        // onQuit is set after construction; the quit action calls it.
        controller->onQuit = [this] { ++quits; };
        return model;
    }
    // The view-model changes reach the icon on the next turn of the event loop.
    void settle() { testing::spin(30ms); }

    StudioWorld world;
    std::unique_ptr<MenuBarLinkController> controller;
    // Counts how often the open-studio callback has run.
    int studioOpened = 0;
    // Counts how often the quit callback has run.
    int quits = 0;
    std::vector<bool> reports;
};

TEST_F(MenuBarLinkControllerTest, IdleIconWithServerOff) {
    start(false);
    settle();
    ASSERT_NE(controller->statusItem(), nullptr);
    // With nothing connected and the server off, the tooltip reports zero devices and "Bridge
    // Off".
    EXPECT_EQ(controller->statusItem()->toolTip(), "Corvane \u00B7 0 device(s) \u00B7 Bridge Off");
    EXPECT_EQ(controller->appearance().title, "");
    EXPECT_EQ(controller->appearance().symbol, "iphone.and.arrow.forward");
    // Idle: no title and no active tint in the rendered icon.
    EXPECT_FALSE(testing::containsColour(controller->statusItem()->icon().pixmap(32).toImage(),
                                         MenuBarLinkController::activeTint(), 10));
}

TEST_F(MenuBarLinkControllerTest, BatteryOfTheFirstReadyDeviceAndTheServerPort) {
    auto& model = start(true);
    // The fake answers the battery query for the ready device's serial with a captured report.
    world.fake.answer({"-s", "R5CW30ABCDE", "shell", "dumpsys", "battery"}, testing::captured("battery-samsung-s23.txt"));
    // Of the offline and the ready device only the ready one counts, giving "1 device(s)", and its
    // battery supplies the " 85%" title.
    ASSERT_TRUE(testing::showDevices(world, {testing::offlinePhone, testing::readyPhone}));
    settle();
    EXPECT_EQ(controller->appearance().title, " 85%");
    EXPECT_EQ(controller->statusItem()->toolTip(),
              QString::fromUtf8("Corvane \u00B7 1 device(s) \u00B7 LAN :") + QString::number(model.activeServerPort()));
    EXPECT_TRUE(testing::containsColour(controller->statusItem()->icon().pixmap(32).toImage(),
                                        MenuBarLinkController::activeTint(), 10));
}

TEST_F(MenuBarLinkControllerTest, ReadyDeviceWithoutBatteryAndAPhoneCountTwo) {
    auto& model = start(false);
    // No battery answer is scripted, so the title falls back to counting.
    ASSERT_TRUE(testing::showDevices(world, {testing::readyPhone}));
    testing::addPhone(model, "iPhone", "127.0.0.1");
    settle();
    // One ready device plus one phone gives " 2".
    EXPECT_EQ(controller->appearance().title, " 2");
    EXPECT_EQ(controller->statusItem()->toolTip(), "Corvane \u00B7 2 device(s) \u00B7 Bridge Off");
}

TEST_F(MenuBarLinkControllerTest, MirrorOfADeviceNoLongerReadyKeepsTheTintWithoutTitle) {
    auto& model = start(false);
    ASSERT_TRUE(testing::showDevices(world, {testing::readyPhone}));
    // The mirror is launched while the device is ready; the listing that follows then shows it
    // offline.
    model.launchMirror(model.readyAndroidDevices().at(0));
    ASSERT_EQ(model.activeMirrorSerials().size(), 1u);
    ASSERT_TRUE(testing::showDevices(world, {
        "R5CW30ABCDE            offline usb:1-1 product:dm3qxxx model:SM_S918B device:dm3q transport_id:3\n"}));
    settle();
    // No ready device is left, yet the mirror stays in activeMirrorSerials, which keeps the icon
    // active and tinted with an empty title.
    ASSERT_TRUE(model.readyAndroidDevices().empty());
    EXPECT_TRUE(controller->appearance().active);
    EXPECT_EQ(controller->appearance().title, "");
    EXPECT_TRUE(testing::containsColour(controller->statusItem()->icon().pixmap(32).toImage(),
                                        MenuBarLinkController::activeTint(), 10));
    // Stopping the mirror leaves no running mirror behind for teardown.
    model.stopMirror("R5CW30ABCDE");
}

// --- clicks ---

TEST_F(MenuBarLinkControllerTest, LeftClickTogglesThePopoverAndReportsIt) {
    start(false);
    // Trigger stands for a left click on the tray icon.
    controller->handleActivation(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(controller->popover()->isVisible());
    // Opening reports true once.
    EXPECT_EQ(reports, std::vector<bool>{true});
    controller->handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(controller->popover()->isVisible());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    // The click that closed it does not reopen it; a later one does.
    controller->handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(controller->popover()->isVisible());
    // After 400 ms a new trigger is accepted again and reopens the popover.
    testing::spin(400ms);
    controller->handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(controller->popover()->isVisible());
}

TEST_F(MenuBarLinkControllerTest, RightClickClosesThePopoverAndOpensTheMenu) {
    start(false);
    controller->showPopover();
    ASSERT_TRUE(controller->popover()->isVisible());
    // Context stands for a right click: it closes the open popover, reporting false, then shows
    // the menu.
    controller->handleActivation(QSystemTrayIcon::Context);
    EXPECT_FALSE(controller->popover()->isVisible());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    ASSERT_NE(controller->contextMenu(), nullptr);
    EXPECT_TRUE(controller->contextMenu()->isVisible());
    // The menu is closed so it does not stay open past the test.
    controller->contextMenu()->close();
}

TEST_F(MenuBarLinkControllerTest, EscapeClosesThePopoverAndReportsFalse) {
    start(false);
    controller->showPopover();
    ASSERT_TRUE(controller->popover()->isVisible());
    // Escape reaches the popover as an ordinary key press and is reported like any other close.
    QTest::keyClick(controller->popover(), Qt::Key_Escape);
    EXPECT_FALSE(controller->popover()->isVisible());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(MenuBarLinkControllerTest, OpenStudioInThePopoverClosesItFirst) {
    start(false);
    controller->showPopover();
    // The button is found by its English text; null means it is missing.
    auto* button = [&]() -> QPushButton* {
        for (auto* b : controller->popover()->findChildren<QPushButton*>())
            if (b->text() == "Open Studio") return b;
        return nullptr;
    }();
    ASSERT_NE(button, nullptr);
    button->click();
    // One click closes the popover, reporting false, and runs the open-studio callback exactly
    // once.
    EXPECT_FALSE(controller->popover()->isVisible());
    EXPECT_EQ(studioOpened, 1);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

// --- the context menu ---

std::vector<QString> titles(QMenu& menu) {
    std::vector<QString> out;
    // Separators are recorded as "---" so they keep their place in the compared list.
    for (auto* action : menu.actions()) out.push_back(action->isSeparator() ? QStringLiteral("---") : action->text());
    return out;
}

TEST_F(MenuBarLinkControllerTest, ContextMenuItemsInBothLanguages) {
    auto& model = start(false);
    // Each buildContextMenu() call makes a new menu; three actions, a separator, then open-studio
    // and quit.
    EXPECT_EQ(titles(*controller->buildContextMenu()),
              (std::vector<QString>{"Push Clipboard to Phone", "Copy Companion Pairing URL", "Start Wireless Display", "---",
                                    "Open Corvane Studio", "Quit Corvane"}));
    model.setLanguage(QuorLanguage::tr);
    // A menu built after the language change carries the Turkish titles.
    const auto menu = controller->buildContextMenu();
    EXPECT_EQ(titles(*menu), (std::vector<QString>{"Panoyu Telefona Gönder", "Eşleştirme Bağlantısını Kopyala",
                                                   "Kablosuz Ekranı Başlat", "---", "Corvane Stüdyoyu Aç",
                                                   "Corvane'ten Çık"}));
    // The last action, quit, carries Ctrl+Q.
    EXPECT_EQ(menu->actions().back()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(MenuBarLinkControllerTest, ContextMenuActions) {
    auto& model = start(false);
    const auto menu = controller->buildContextMenu();
    // The actions are reached by position, so the indices follow the order checked in the test
    // above.
    const auto actions = menu->actions();

    actions[1]->trigger();  // copy the pairing URL: marked secret for clipboard managers
    // The clipboard holds the model's pairing URL, and the secret hint type sits among the offered
    // types.
    EXPECT_EQ(world.pasteboard->currentText, model.pairingURLString());
    EXPECT_NE(std::find(world.pasteboard->currentTypes.begin(), world.pasteboard->currentTypes.end(),
                        std::string(LinkPasteboard::secretHintType)),
              world.pasteboard->currentTypes.end());

    // This simulates the user copying text, which the next action then pushes to the phone.
    world.pasteboard->userCopies("hello phone");
    actions[0]->trigger();
    ASSERT_FALSE(model.clipboardHistory().empty());
    // The pushed text appears first in the clipboard history.
    EXPECT_EQ(model.clipboardHistory().front().text, "hello phone");

    // Index 4 skips the separator at index 3 and opens the studio; index 5 quits.
    actions[4]->trigger();
    EXPECT_EQ(studioOpened, 1);
    actions[5]->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarLinkControllerTest, TearDownClosesThePopoverAndRemovesTheIcon) {
    auto& model = start(false);
    controller->showPopover();
    // Teardown closes the open popover, which is reported as false, and removes the status item.
    controller->tearDown();
    EXPECT_FALSE(controller->popover()->isVisible());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(controller->statusItem(), nullptr);
    // A model change after teardown must not bring the icon back.
    testing::addPhone(model, "iPhone", "127.0.0.1");
    settle();
    // Even a direct call to render the status item leaves it null.
    controller->renderStatusItem();
    EXPECT_EQ(controller->statusItem(), nullptr);
}

}  // namespace
}  // namespace corvane
