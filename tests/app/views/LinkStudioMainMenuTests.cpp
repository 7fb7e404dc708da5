/*
 * Tests the menu bar that installStudioMainMenu puts on a QMainWindow. The fixture passes two
 * callbacks that count open-studio and open-settings requests, so tests can see which items reach
 * the window. Menus are addressed by their index in the bar: 0 is the application menu holding
 * Settings… and quit, 1 is Edit, 2 is the studio's own menu and 3 is Window. The language is reset
 * to English afterwards, since it is process-wide.
 */
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "StudioTestSupport.hpp"
#include "app/views/LinkStudioMainMenu.hpp"
#include "kit/ui/MenuTestSupport.hpp"

namespace corvane {
namespace {

using testing::StudioWorld;
using testing::waitUntil;

using testing::entries;
using testing::MenuEntry;
using testing::open;
using testing::topMenu;
using testing::topTitles;

class LinkStudioMainMenuTest : public ::testing::Test {
protected:
    // English is set before the menu is installed, so every title starts in English.
    LinkStudioMainMenuTest() {
        QuorLanguage::setCurrent(QuorLanguage::en);
        world.settings.autoStartServer = false;
        model = &world.start();
        controller = installStudioMainMenu(window, *model, [this] { ++studioOpened; }, [this] { ++settingsOpened; });
    }
    ~LinkStudioMainMenuTest() override { QuorLanguage::setCurrent(QuorLanguage::en); }

    QMenu* menu(int index) const { return topMenu(*controller, index); }

    StudioWorld world;
    LinkStudioViewModel* model = nullptr;
    QMainWindow window;
    QuorAppMenuController* controller = nullptr;
    int studioOpened = 0;
    int settingsOpened = 0;
};

TEST_F(LinkStudioMainMenuTest, TheCorvaneMenuHoldsTheStudioActionsWithTheirShortcuts) {
    ASSERT_EQ(window.menuBar(), controller->mainMenu());
    // The product name is the title of two menus: the application menu and the studio menu.
    EXPECT_EQ(topTitles(*controller), (QStringList{"Corvane", "Edit", "Corvane", "Window"}));
    // "---" stands for a separator, and an empty string means the entry has no shortcut.
    const std::vector<MenuEntry> corvane{{"Open Corvane Studio", "Ctrl+Alt+O"},
                                         {"Refresh Android Devices", "Ctrl+R"},
                                         {"---", ""},
                                         {"Push PC Clipboard to Phone", "Ctrl+Alt+C"},
                                         {"Start Wireless Second Display", "Ctrl+Alt+D"},
                                         {"---", ""},
                                         {"Language", ""}};
    EXPECT_EQ(entries(menu(2)), corvane);
    EXPECT_EQ(entries(menu(3)).at(1), (MenuEntry{"Close Window", "Ctrl+W"}));
    EXPECT_EQ(entries(menu(0)).front(), (MenuEntry{"Settings…", "Ctrl+,"}));
}

TEST_F(LinkStudioMainMenuTest, ItemsReachTheViewModelAndTheWindow) {
    // Settings selects the settings tab as well as asking the window to open it.
    menu(0)->actions().front()->trigger();
    EXPECT_EQ(model->selectedTab(), LinkStudioTab::settings);
    EXPECT_EQ(settingsOpened, 1);
    menu(2)->actions().at(0)->trigger();
    EXPECT_EQ(studioOpened, 1);

    // Any refresh from start-up is let to finish, and background work is drained, before adb calls
    // are counted, so a higher count afterwards can only come from the menu item.
    ASSERT_TRUE(waitUntil([&] { return !model->isRefreshingDevices(); }));
    model->waitForBackgroundWork();
    const auto before = world.fake.adbCalls().size();
    menu(2)->actions().at(1)->trigger();
    EXPECT_TRUE(waitUntil([&] { return world.fake.adbCalls().size() > before && !model->isRefreshingDevices(); }));

    // The simulated copy on the PC comes first, so the push item has that text to send and it
    // becomes the newest history entry.
    world.pasteboard->userCopies("from the PC");
    menu(2)->actions().at(3)->trigger();
    EXPECT_TRUE(waitUntil([&] {
        return !model->clipboardHistory().empty() && model->clipboardHistory().front().text == "from the PC";
    }));
}

TEST_F(LinkStudioMainMenuTest, TitlesAndTheLanguageSubmenuFollowTheViewModelLanguage) {
    QMenu* app = menu(0);
    // The quit action is kept from before the switch, so the check proves the same action was
    // renamed.
    QAction* quit = app->actions().last();
    model->setLanguage(QuorLanguage::tr);
    // Each menu is opened before its texts are read.
    open(app);
    EXPECT_EQ(quit->text(), "Corvane Uygulamasından Çık");
    open(menu(2));
    EXPECT_EQ(menu(2)->actions().at(0)->text(), "Corvane Stüdyoyu Aç");
    EXPECT_EQ(menu(2)->actions().at(3)->text(), "PC Panosunu Telefona Gönder");
    EXPECT_EQ(menu(2)->actions().at(4)->text(), "Kablosuz İkinci Ekranı Başlat");
    QMenu* languages = menu(2)->actions().last()->menu();
    EXPECT_EQ(menu(2)->actions().last()->text(), "Dil");

    open(languages);
    QAction* english = nullptr;
    for (QAction* action : languages->actions())
        if (action->text() == "English") english = action;
    ASSERT_NE(english, nullptr);
    english->trigger();
    EXPECT_EQ(model->language(), QuorLanguage::en);
    // The bar's titles change only once the queued events run.
    QCoreApplication::processEvents();  // the bar's titles follow the announcement
    EXPECT_EQ(window.menuBar()->actions().at(1)->text(), "Edit");
}

}  // namespace
}  // namespace corvane
