#pragma once

#include <QObject>
#include <QMenuBar>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/localization/QuorLanguageAwareUIState.hpp"
#include "kit/ui/QuorCustomMenu.hpp"
#include "kit/ui/QuorEditMenuOverrides.hpp"
#include "kit/ui/QuorMenuElement.hpp"

class QAction;
class QMainWindow;
class QMenu;


namespace corvane {

// Builds an application's main menu bar from a description: the application
// menu, File (when given), Edit, the custom menus, then Window. Every title,
// visibility and enabled state is asked again as its menu opens, so a language
// change shows at the next opening without a rebuild; the bar's own titles
// follow each language change at once.
class QuorAppMenuController : public QObject {
    Q_OBJECT

public:
    struct Description {
        std::string appName;
        std::function<QuorLanguage()> language;
        // The settings item's title; empty: "Settings…" / "Ayarlar…".
        QuorMenuElement::TitleProvider settingsTitle;
        // Without it the application menu has no settings item.
        std::function<void()> onOpenSettings;
        std::vector<QuorMenuElement> fileMenuItems;
        std::optional<QuorEditMenuOverrides> editOverrides;
        std::vector<QuorCustomMenu> customMenus;
        std::string closeWindowKeyEquivalent = "w";
        QuorKeyModifiers closeWindowModifiers = QuorKeyModifier::command;
    };

    explicit QuorAppMenuController(Description description, QObject* parent = nullptr);
    ~QuorAppMenuController() override;

    QMenuBar* mainMenu() const { return mainMenu_; }
    QMenu* windowsMenu() const { return windowsMenu_; }
    // Hands the bar to the window, which owns it from then on.
    void install(QMainWindow& window);

    // What opening `menu` does: its dynamic items rebuilt, then every title,
    // visibility and enabled state asked again.
    void updateMenu(QMenu* menu);
    // Asks every title of the bar and its menus again now.
    void retranslate();
    // Items that call back into the host (for checks that none are left behind).
    std::size_t bindingCount() const { return itemBindings_.size(); }

    // Whether a text input has the keyboard focus (the focused widget edits text).
    static bool textInputHasFocus();

private:
    struct ItemBinding {
        QuorMenuElement::TitleProvider title;
        QuorMenuElement::Condition isEnabled;
        QuorMenuElement::Condition isHidden;
        bool skipWhenEditingText = false;
        std::function<void()> action;
    };

    QuorMenuElement::TitleProvider text(std::string en, std::string tr) const;
    QMenu* addMenu(QWidget* parent, QuorMenuElement::TitleProvider title);
    QAction* addItem(QMenu* menu, const QuorMenuElement::Item& item);
    void appendElements(QMenu* menu, const std::vector<QuorMenuElement>& elements);
    void buildApplicationMenu();
    void buildEditMenu();
    void buildWindowMenu();
    void dropBindings(QMenu* menu);
    void refreshActions(QMenu* menu, bool recursive);
    void refreshAction(QAction* action);
    bool isEnabled(const ItemBinding& binding) const;
    void handleMenuAction(QAction* action);

    Description description_;
    QPointer<QMenuBar> mainMenu_;
    QMenu* windowsMenu_ = nullptr;
    std::unordered_map<QAction*, ItemBinding> itemBindings_;
    std::unordered_map<QAction*, QuorMenuElement::Condition> hiddenChecks_;
    std::unordered_map<QMenu*, QuorMenuElement::TitleProvider> menuTitleUpdaters_;
    std::unordered_map<QMenu*, std::function<std::vector<QuorMenuElement>()>> dynamicSubmenuBuilders_;
    std::unique_ptr<QuorLanguageAwareUIState> languageWatch_;
};

}  // namespace corvane
