/*
 * Tests the menu bar that QuorAppMenuController builds from a Description. The tests cover the
 * order and shortcuts of the top menus, how the File, Settings, Duplicate and close-key options
 * change the bar, and titles that follow the language at the next opening without rebuilding
 * actions. They also cover items turned off while a text field has focus, edit items routed to the
 * field or to overrides, dynamic submenus rebuilt on each opening with their old bindings dropped,
 * and the language submenu. The fixture's `language` field is read through lambdas, so changing it
 * affects the next opening. The counters record which callbacks fired.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/localization/QuorLanguageChangeCenter.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/ui/MenuTestSupport.hpp"
#include "kit/ui/QuorAppMenuController.hpp"

namespace corvane {
namespace {

using testing::entries;
using testing::MenuEntry;
using testing::open;
using testing::topMenu;
using testing::topTitles;

class QuorAppMenuControllerTest : public ::testing::Test {
protected:
    // The Tools menu holds "Open Studio" (O, command+option), a divider and "Refresh" (r,
    // command). Refresh's final `true` marks it as yielding to text editing, as the focus test
    // shows. The lambdas capture `this`, so the fixture must outlive every controller built from
    // it.
    QuorAppMenuController::Description description() {
        QuorAppMenuController::Description d;
        d.appName = "Corvane";
        d.language = [this] { return language; };
        d.onOpenSettings = [this] { ++settingsOpened; };
        d.customMenus.push_back(
            {[this] { return quorText("Tools", "Araçlar", language); },
             {QuorMenuElement::item([this] { return quorText("Open Studio", "Stüdyoyu Aç", language); }, "O",
                                    QuorKeyModifier::command | QuorKeyModifier::option, [this] { ++opened; }),
              QuorMenuElement::divider(),
              QuorMenuElement::item([] { return std::string("Refresh"); }, "r", QuorKeyModifier::command,
                                    [this] { ++refreshed; }, {}, {}, true)}});
        return d;
    }

    QuorLanguage language = QuorLanguage::en;
    int settingsOpened = 0;
    int opened = 0;
    int refreshed = 0;
};

TEST_F(QuorAppMenuControllerTest, MenusComeInTheirOrderWithTheirShortcuts) {
    QuorAppMenuController controller(description());
    // With no file items there is no File menu, and Edit and Window sit on each side of the custom
    // menus. `windowsMenu` is the fourth top menu.
    EXPECT_EQ(topTitles(controller), (QStringList{"Corvane", "Edit", "Tools", "Window"}));
    EXPECT_EQ(controller.windowsMenu(), topMenu(controller, 3));
    // Command maps to Ctrl. Settings and its divider appear only because `onOpenSettings` is set.
    const std::vector<MenuEntry> app{{"Settings…", "Ctrl+,"}, {"---", ""}, {"Hide Corvane", "Ctrl+H"},
                                     {"---", ""},             {"Quit Corvane", "Ctrl+Q"}};
    EXPECT_EQ(entries(topMenu(controller, 0)), app);
    const std::vector<MenuEntry> edit{{"Undo", "Ctrl+Z"}, {"Redo", "Ctrl+Shift+Z"}, {"---", ""}, {"Cut", "Ctrl+X"},
                                      {"Copy", "Ctrl+C"}, {"Paste", "Ctrl+V"},       {"Select All", "Ctrl+A"}};
    EXPECT_EQ(entries(topMenu(controller, 1)), edit);
    const std::vector<MenuEntry> tools{{"Open Studio", "Ctrl+Alt+O"}, {"---", ""}, {"Refresh", "Ctrl+R"}};
    EXPECT_EQ(entries(topMenu(controller, 2)), tools);
    const std::vector<MenuEntry> window{
        {"Minimize", "Ctrl+M"}, {"Close Window", "Ctrl+W"}, {"---", ""}, {"Bring All to Front", ""}};
    EXPECT_EQ(entries(topMenu(controller, 3)), window);

    // Index 0 is Settings in the app menu and Open Studio in Tools, so each fixture counter goes
    // to one.
    topMenu(controller, 0)->actions().at(0)->trigger();
    topMenu(controller, 2)->actions().at(0)->trigger();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(opened, 1);
}

// Dropping `onOpenSettings` removes Settings and its divider, so Hide comes first. File items add
// a File menu at index 1 and shift the rest: Edit moves to 2 and Window to 4. The duplicate
// override puts Duplicate at Edit index 6, right after Paste. The cleared close key leaves Close
// Window with no shortcut.
TEST_F(QuorAppMenuControllerTest, FileMenuDuplicateAndCloseKeyFollowTheDescription) {
    auto d = description();
    d.onOpenSettings = nullptr;
    d.fileMenuItems.push_back(QuorMenuElement::item([] { return std::string("Export"); }, "e", QuorKeyModifier::command, [] {}));
    d.editOverrides = QuorEditMenuOverrides{};
    d.editOverrides->duplicate = [] {};
    d.closeWindowKeyEquivalent.clear();
    QuorAppMenuController controller(std::move(d));
    EXPECT_EQ(topTitles(controller), (QStringList{"Corvane", "File", "Edit", "Tools", "Window"}));
    EXPECT_EQ(entries(topMenu(controller, 0)).front(), (MenuEntry{"Hide Corvane", "Ctrl+H"}));
    EXPECT_EQ(entries(topMenu(controller, 1)), (std::vector<MenuEntry>{{"Export", "Ctrl+E"}}));
    EXPECT_EQ(entries(topMenu(controller, 2)).at(6), (MenuEntry{"Duplicate", "Ctrl+D"}));
    EXPECT_EQ(entries(topMenu(controller, 4)).at(1), (MenuEntry{"Close Window", ""}));
}

// Command maps to Ctrl, option to Alt and control to Meta. A lower-case key is shown in upper
// case, and an empty key gives an empty sequence whatever the modifiers.
TEST(QuorKeySequence, MapsKeyEquivalentsToLinuxShortcuts) {
    struct Case {
        const char* key;
        QuorKeyModifiers modifiers;
        const char* expected;
    };
    for (const Case& c : {Case{"O", QuorKeyModifier::command | QuorKeyModifier::option, "Ctrl+Alt+O"},
                          Case{",", QuorKeyModifier::command, "Ctrl+,"},
                          Case{"z", QuorKeyModifier::command | QuorKeyModifier::shift, "Ctrl+Shift+Z"},
                          Case{"k", QuorKeyModifier::control, "Meta+K"}, Case{"", QuorKeyModifier::command, ""}}) {
        EXPECT_EQ(quorKeySequence(c.key, c.modifiers).toString(QKeySequence::PortableText), c.expected) << c.key;
    }
}

// Changing `language` leaves texts alone until the menu opens. Opening keeps the same QAction
// objects and binding count, so titles are set in place rather than rebuilt.
TEST_F(QuorAppMenuControllerTest, TitlesFollowTheLanguageAtTheNextOpeningWithoutARebuild) {
    QuorAppMenuController controller(description());
    QMenu* app = topMenu(controller, 0);
    QAction* quit = app->actions().last();
    const std::size_t bindings = controller.bindingCount();
    language = QuorLanguage::tr;
    EXPECT_EQ(quit->text(), "Quit Corvane");
    open(app);
    EXPECT_EQ(app->actions().last(), quit);
    EXPECT_EQ(quit->text(), "Corvane Uygulamasından Çık");
    EXPECT_EQ(app->actions().first()->text(), "Ayarlar…");
    EXPECT_EQ(controller.bindingCount(), bindings);
    // The bar's own titles change on the language announcement, without any opening.
    QuorLanguageChangeCenter::shared().post(QuorLanguage::tr);
    // The announcement is handled through the event loop, so it must run before the titles are
    // read. The app-name title stays "Corvane".
    QCoreApplication::processEvents();
    EXPECT_EQ(topTitles(controller), (QStringList{"Corvane", "Düzen", "Araçlar", "Pencere"}));
    // Items inside a custom menu are retitled by the announcement too, with no opening.
    EXPECT_EQ(topMenu(controller, 2)->actions().first()->text(), "Stüdyoyu Aç");
}

TEST_F(QuorAppMenuControllerTest, ItemsThatYieldToTextEditingAreOffWhileATextFieldHasFocus) {
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* field = new QLineEdit(central);
    auto* button = new QPushButton(QStringLiteral("Button"), central);
    layout->addWidget(field);
    layout->addWidget(button);
    window.setCentralWidget(central);
    // The window parents the controller and deletes it. `install` attaches the bar to the window.
    // The window must be active for focus changes to take effect.
    auto* controller = new QuorAppMenuController(description(), &window);
    controller->install(window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAction* refresh = topMenu(*controller, 2)->actions().at(2);
    QAction* openStudio = topMenu(*controller, 2)->actions().at(0);

    field->setFocus();
    QCoreApplication::processEvents();
    // Refresh yields to text editing and is off while the field has focus, while Open Studio stays
    // on.
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(openStudio->isEnabled());
    // Ctrl+R in the field does not reach the disabled Refresh action.
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(refreshed, 0);
    open(topMenu(*controller, 2));
    // Opening the menu re-evaluates the item, and it stays off while the field keeps focus.
    EXPECT_FALSE(refresh->isEnabled());

    button->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(refresh->isEnabled());
    QTest::keyClick(button, Qt::Key_R, Qt::ControlModifier);
    // With the button focused, Refresh is on and the same shortcut fires it.
    EXPECT_EQ(refreshed, 1);
}

TEST_F(QuorAppMenuControllerTest, EditItemsGoToTheTextFieldElseToTheOverrides) {
    auto d = description();
    int copies = 0;
    d.editOverrides = QuorEditMenuOverrides{};
    d.editOverrides->copy = [&] { ++copies; };
    d.editOverrides->undo = [] {};
    d.editOverrides->canUndo = [] { return false; };
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* field = new QLineEdit(QStringLiteral("typed"), central);
    auto* button = new QPushButton(QStringLiteral("Button"), central);
    layout->addWidget(field);
    layout->addWidget(button);
    window.setCentralWidget(central);
    auto* controller = new QuorAppMenuController(std::move(d), &window);
    controller->install(window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QMenu* edit = topMenu(*controller, 1);
    // Undo is Edit index 0 and Copy is index 4, after Undo, Redo, the divider and Cut.
    QAction* undo = edit->actions().at(0);
    QAction* copy = edit->actions().at(4);

    field->setFocus();
    field->selectAll();
    open(edit);
    // With the field focused, Undo follows the field, so it is enabled even though `canUndo`
    // returns false.
    EXPECT_TRUE(undo->isEnabled());
    copy->trigger();
    EXPECT_EQ(copies, 0);
    // Copy goes to the field, which puts the selected "typed" on the clipboard. The override is
    // not called.
    EXPECT_EQ(QApplication::clipboard()->text(), "typed");

    button->setFocus();
    open(edit);
    // Without a text field in focus, the override's `canUndo` decides, and it turns Undo off.
    EXPECT_FALSE(undo->isEnabled());
    copy->trigger();
    // Copy now goes to the override.
    EXPECT_EQ(copies, 1);
}

TEST_F(QuorAppMenuControllerTest, DynamicSubmenusAreRebuiltOnOpeningAndDropTheOldBindings) {
    std::vector<std::string> names{"one", "two", "three"};
    bool hideLast = false;
    std::vector<std::string> chosen;
    auto d = description();
    d.customMenus.front().elements.push_back(QuorMenuElement::submenu(
        [this] { return quorText("Recent", "Son", language); },
        [&] {
            // The builder runs on each opening and reads `names` and `hideLast` by reference, so
            // later changes show at the next opening.
            std::vector<QuorMenuElement> items;
            for (const auto& name : names)
                items.push_back(QuorMenuElement::item([name] { return name; }, {}, {}, [&chosen, name] { chosen.push_back(name); }));
            items.push_back(QuorMenuElement::divider([&] { return hideLast; }));
            items.push_back(QuorMenuElement::submenu([] { return std::string("More"); }, [] {
                return std::vector<QuorMenuElement>{QuorMenuElement::item([] { return std::string("deep"); }, {}, {}, [] {})};
            }));
            return items;
        }));
    QuorAppMenuController controller(std::move(d));
    QMenu* tools = topMenu(controller, 2);
    QMenu* recent = tools->actions().last()->menu();
    ASSERT_NE(recent, nullptr);
    const std::size_t base = controller.bindingCount();

    open(recent);
    // Five actions: three names, the divider and the "More" submenu.
    ASSERT_EQ(recent->actions().size(), 5);
    open(recent->actions().last()->menu());
    // Bindings counted: three for the names and one for "deep", created when More is opened. The
    // divider and the More entry add none.
    EXPECT_EQ(controller.bindingCount(), base + 3 + 1);
    recent->actions().at(1)->trigger();
    EXPECT_EQ(chosen, std::vector<std::string>{"two"});

    names = {"four"};
    hideLast = true;
    open(recent);
    // Reopening drops all four earlier bindings and adds one for "four". More has not been opened
    // again, so "deep" is not counted.
    EXPECT_EQ(controller.bindingCount(), base + 1);
    // The divider's hide predicate now returns true, so it is left out of the visible entries.
    EXPECT_EQ(entries(recent), (std::vector<MenuEntry>{{"four", ""}, {"More", ""}}));
    recent->actions().at(0)->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"two", "four"}));

    language = QuorLanguage::tr;
    open(tools);
    // The submenu's own title is refreshed when its parent menu opens.
    EXPECT_EQ(tools->actions().last()->text(), "Son");
}

TEST_F(QuorAppMenuControllerTest, TheLanguageSubmenuTicksTheChoiceAndReportsIt) {
    // The current language is global, so the test sets it at the start and restores it at the end.
    QuorLanguage::setCurrent(QuorLanguage::en);
    std::vector<QuorLanguage> selected;
    auto d = description();
    d.customMenus.front().elements.push_back(QuorMenuElement::languageSubmenu(
        [this] { return language; }, [&](QuorLanguage chosen) { selected.push_back(chosen); }));
    QuorAppMenuController controller(std::move(d));
    QMenu* tools = topMenu(controller, 2);
    QMenu* languages = tools->actions().last()->menu();
    EXPECT_EQ(tools->actions().last()->text(), "Language");
    open(languages);
    // One "System Language (…)" item plus one per language.
    ASSERT_EQ(languages->actions().size(), 1 + static_cast<int>(QuorLanguage::caseCount));
    EXPECT_TRUE(languages->actions().at(0)->text().startsWith("System Language ("));
    const auto ticked = [languages] {
        QStringList texts;
        for (QAction* action : languages->actions())
            if (action->text().startsWith("✓ ")) texts << action->text();
        return texts;
    };
    // The tick follows the getter passed to the submenu, here the fixture's `language`.
    EXPECT_EQ(ticked(), QStringList{"✓ English"});
    QAction* german = nullptr;
    for (QAction* action : languages->actions())
        if (action->text() == "Deutsch (German)") german = action;
    ASSERT_NE(german, nullptr);
    german->trigger();
    EXPECT_EQ(selected, std::vector<QuorLanguage>{QuorLanguage::de});
    // Choosing reports the language to the callback and also makes it the current language.
    EXPECT_EQ(QuorLanguage::current(), QuorLanguage::de);
    language = QuorLanguage::de;
    open(languages);
    // The tick moves only after the getter returns German and the menu is reopened.
    EXPECT_EQ(ticked(), QStringList{"✓ Deutsch (German)"});
    QuorLanguage::setCurrent(QuorLanguage::en);
}

}  // namespace
}  // namespace corvane
