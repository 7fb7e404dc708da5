/*
 * Builds and keeps a Qt menu bar whose items are driven by callbacks. Each item's title, enabled
 * and hidden checks and action are kept in itemBindings_, keyed by its QAction. Conditional
 * dividers go in hiddenChecks_, menu titles in menuTitleUpdaters_ and submenu builders in
 * dynamicSubmenuBuilders_. A menu's aboutToShow runs updateMenu, which rebuilds dynamic submenus
 * and asks every callback again. A triggered action goes through handleMenuAction, which checks
 * the conditions once more before calling the host. Edit items reach the focused widget's slots by
 * name through Qt's meta-object system.
 */
#include "kit/ui/QuorAppMenuController.hpp"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTextEdit>

#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

// Menu texts treat "&" as a mnemonic marker; titles show it as written.
QString menuText(const std::string& title) {
    // Doubling "&" makes a title such as "R&D" show its ampersand instead of underlining the next
    // letter.
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The widget that takes the Edit menu's standard actions: the focused widget,
// or the line edit inside a focused editable combo box.
QObject* editTarget() {
    QWidget* focus = QApplication::focusWidget();
    // An editable combo box keeps focus itself, while the editing slots belong to its inner line
    // edit.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit()) return combo->lineEdit();
    return focus;
}

bool editTargetResponds(const char* method) {
    QObject* target = editTarget();
    // The lookup is by the normalized signature of a method with no arguments, such as "undo()". A
    // QLineEdit has it, so it responds; a push button does not, so the item is disabled.
    return target && target->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0;
}

void sendToEditTarget(const char* method) {
    // The target is looked up again and the slot is called by name, directly on this thread.
    if (editTargetResponds(method)) QMetaObject::invokeMethod(editTarget(), method);
}

// The application's own visible windows (popups and tooltips aside).
QList<QWidget*> applicationWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        // Only visible top-level widgets count, so hidden windows are left alone and transient
        // popups and tooltips are skipped.
        if (widget->isVisible() && type != Qt::Popup && type != Qt::ToolTip) windows.append(widget);
    }
    return windows;
}

}  // namespace

QuorAppMenuController::QuorAppMenuController(Description description, QObject* parent)
    : QObject(parent), description_(std::move(description)) {
    // Without a language provider, titles follow the current system language.
    if (!description_.language) description_.language = [] { return QuorLanguage::current(); };
    // The bar starts without a parent; the destructor deletes it unless install has handed it to a
    // window.
    mainMenu_ = new QMenuBar;
    buildApplicationMenu();
    if (!description_.fileMenuItems.empty())
        appendElements(addMenu(mainMenu_, text("File", "Dosya")), description_.fileMenuItems);
    buildEditMenu();
    for (const auto& custom : description_.customMenus) appendElements(addMenu(mainMenu_, custom.title), custom.elements);
    buildWindowMenu();
    // Runs once every menu exists, giving each title and state its first value.
    refreshActions(nullptr, true);

    // Shortcuts of items that yield to text editing must stop matching while a text input has focus.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        for (auto& [action, binding] : itemBindings_) {
            // For these items isEnabled returns false while an editable text widget has focus,
            // which also disables their shortcuts.
            if (binding.skipWhenEditingText) action->setEnabled(isEnabled(binding));
        }
    });
    // The bar shows its menus' titles all the time, so they cannot wait for an opening.
    languageWatch_ = std::make_unique<QuorLanguageAwareUIState>(
        [this](std::function<void()> update) { QMetaObject::invokeMethod(this, std::move(update), Qt::QueuedConnection); },
        [this] { retranslate(); });
}

QuorAppMenuController::~QuorAppMenuController() {
    // mainMenu_ is a QPointer and becomes null if the window that owns the bar has deleted it.
    if (mainMenu_ && !mainMenu_->parent()) delete mainMenu_;
}

void QuorAppMenuController::install(QMainWindow& window) { window.setMenuBar(mainMenu_); }

QuorMenuElement::TitleProvider QuorAppMenuController::text(std::string en, std::string tr) const {
    // The lambda keeps this controller, so it must not outlive it. It is asked again at each
    // refresh, so the current language decides the text.
    return [this, en = std::move(en), tr = std::move(tr)] { return quorText(en, tr, description_.language()); };
}

QMenu* QuorAppMenuController::addMenu(QWidget* parent, QuorMenuElement::TitleProvider title) {
    auto* menu = new QMenu(parent);
    menuTitleUpdaters_[menu] = std::move(title);
    // The title is set once now and again by updateMenu and refreshAction.
    menu->setTitle(menuText(menuTitleUpdaters_[menu]()));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    // Only bar menus are attached here; appendElements attaches submenus to their parent menu.
    if (auto* bar = qobject_cast<QMenuBar*>(parent)) bar->addMenu(menu);
    return menu;
}

QAction* QuorAppMenuController::addItem(QMenu* menu, const QuorMenuElement::Item& item) {
    auto* action = menu->addAction(menuText(item.title ? item.title() : std::string()));
    action->setShortcut(quorKeySequence(item.keyEquivalent, item.modifiers));
    itemBindings_[action] = {item.title, item.isEnabled, item.isHidden, item.skipWhenEditingText, item.action};
    // Triggering goes through handleMenuAction rather than straight to item.action, so the enabled
    // and hidden checks run again.
    connect(action, &QAction::triggered, this, [this, action] { handleMenuAction(action); });
    refreshAction(action);
    return action;
}

void QuorAppMenuController::appendElements(QMenu* menu, const std::vector<QuorMenuElement>& elements) {
    for (const auto& element : elements) {
        if (const auto* item = std::get_if<QuorMenuElement::Item>(&element.value())) {
            addItem(menu, *item);
        } else if (const auto* divider = std::get_if<QuorMenuElement::Divider>(&element.value())) {
            QAction* separator = menu->addSeparator();
            // A divider without a condition gets no entry, and refreshAction then leaves it
            // unchanged.
            if (divider->isHidden) {
                hiddenChecks_[separator] = divider->isHidden;
                separator->setVisible(!divider->isHidden());
            }
        } else if (const auto* submenu = std::get_if<QuorMenuElement::Submenu>(&element.value())) {
            QMenu* child = addMenu(menu, submenu->title);
            // The submenu starts empty; updateMenu fills it from this builder each time it opens.
            dynamicSubmenuBuilders_[child] = submenu->items;
            menu->addMenu(child);
        }
    }
}

void QuorAppMenuController::buildApplicationMenu() {
    const std::string& app = description_.appName;
    // The application's name is used as written in every language.
    QMenu* menu = addMenu(mainMenu_, [app] { return app; });
    std::vector<QuorMenuElement> elements;
    if (description_.onOpenSettings) {
        auto title = description_.settingsTitle ? description_.settingsTitle : text("Settings…", "Ayarlar…");
        // The item is bound to Command with ",", followed by a divider before Hide.
        elements.push_back(QuorMenuElement::item(std::move(title), ",", QuorKeyModifier::command, description_.onOpenSettings));
        elements.push_back(QuorMenuElement::divider());
    }
    // Hiding leaves the application in the system tray; without a tray its windows
    // could not be brought back, so the item is off there. Hiding or showing other
    // applications' windows is not the business of an application on Linux desktops.
    elements.push_back(QuorMenuElement::item(
        text("Hide " + app, app + " Uygulamasını Gizle"), "h", QuorKeyModifier::command,
        [] {
            for (QWidget* window : applicationWindows()) window->hide();
        },
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    elements.push_back(QuorMenuElement::divider());
    elements.push_back(QuorMenuElement::item(text("Quit " + app, app + " Uygulamasından Çık"), "q",
                                             QuorKeyModifier::command, [] { QCoreApplication::quit(); }));
    appendElements(menu, elements);
}

void QuorAppMenuController::buildEditMenu() {
    QMenu* menu = addMenu(mainMenu_, text("Edit", "Düzen"));
    const QuorEditMenuOverrides none;
    // An empty set of overrides makes every standard item go to the focused widget.
    const QuorEditMenuOverrides& o = description_.editOverrides ? *description_.editOverrides : none;
    // Without an override an item goes to the focused widget when it can take it;
    // with one it still does while a text input has focus, else the override runs.
    const auto standard = [&](std::string en, std::string tr, std::string key, QuorKeyModifiers modifiers,
                              const char* method, std::function<void()> override, std::function<bool()> can) {
        std::function<void()> action = [method] { sendToEditTarget(method); };
        std::function<bool()> enabled = [method] { return editTargetResponds(method); };
        if (override) {
            action = [method, override] {
                if (textInputHasFocus())
                    sendToEditTarget(method);
                else
                    override();
            };
            // With an override, the item is enabled while text has focus, when no check was given,
            // or when the check returns true. Cut, Copy, Paste and Select All pass no check, so
            // with an override they stay enabled.
            enabled = [can] { return textInputHasFocus() || !can || can(); };
        }
        return QuorMenuElement::item(text(std::move(en), std::move(tr)), std::move(key), modifiers, std::move(action),
                                     std::move(enabled));
    };
    std::vector<QuorMenuElement> elements;
    elements.push_back(standard("Undo", "Geri Al", "z", QuorKeyModifier::command, "undo", o.undo, o.canUndo));
    elements.push_back(standard("Redo", "Yinele", "z", QuorKeyModifier::command | QuorKeyModifier::shift, "redo",
                                o.redo, o.canRedo));
    elements.push_back(QuorMenuElement::divider());
    elements.push_back(standard("Cut", "Kes", "x", QuorKeyModifier::command, "cut", o.cut, {}));
    elements.push_back(standard("Copy", "Kopyala", "c", QuorKeyModifier::command, "copy", o.copy, {}));
    elements.push_back(standard("Paste", "Yapıştır", "v", QuorKeyModifier::command, "paste", o.paste, {}));
    if (o.duplicate)
        elements.push_back(QuorMenuElement::item(text("Duplicate", "Çoğalt"), "d", QuorKeyModifier::command, o.duplicate));
    elements.push_back(standard("Select All", "Tümünü Seç", "a", QuorKeyModifier::command, "selectAll",
                                o.selectAll, {}));
    appendElements(menu, elements);
}

void QuorAppMenuController::buildWindowMenu() {
    windowsMenu_ = addMenu(mainMenu_, text("Window", "Pencere"));
    // Minimize and Close are disabled when none of the application's windows is active.
    const auto hasActiveWindow = [] { return QApplication::activeWindow() != nullptr; };
    std::vector<QuorMenuElement> elements;
    elements.push_back(QuorMenuElement::item(
        text("Minimize", "Küçült"), "m", QuorKeyModifier::command,
        [] {
            if (QWidget* window = QApplication::activeWindow()) window->showMinimized();
        },
        hasActiveWindow));
    elements.push_back(QuorMenuElement::item(
        text("Close Window", "Pencereyi Kapat"), description_.closeWindowKeyEquivalent, description_.closeWindowModifiers,
        [] {
            if (QWidget* window = QApplication::activeWindow()) window->close();
        },
        hasActiveWindow));
    elements.push_back(QuorMenuElement::divider());
    // The item has no key equivalent or modifiers.
    elements.push_back(QuorMenuElement::item(text("Bring All to Front", "Tümünü Öne Getir"), {}, {}, [] {
        QWidget* active = QApplication::activeWindow();
        for (QWidget* window : applicationWindows()) window->raise();
        // The active window is raised last so it stays above the others.
        if (active) active->raise();
    }));
    appendElements(windowsMenu_, elements);
}

void QuorAppMenuController::dropBindings(QMenu* menu) {
    // Map entries are removed for every action that menu->clear() deletes, including those of
    // nested submenus. Otherwise the maps would keep keys for deleted actions.
    for (QAction* action : menu->actions()) {
        itemBindings_.erase(action);
        hiddenChecks_.erase(action);
        if (QMenu* child = action->menu()) {
            dropBindings(child);
            menuTitleUpdaters_.erase(child);
            dynamicSubmenuBuilders_.erase(child);
            // The submenu may be the one whose opening is being handled up the stack.
            child->deleteLater();
        }
    }
}

void QuorAppMenuController::updateMenu(QMenu* menu) {
    if (const auto title = menuTitleUpdaters_.find(menu); title != menuTitleUpdaters_.end())
        menu->setTitle(menuText(title->second()));
    if (const auto builder = dynamicSubmenuBuilders_.find(menu); builder != dynamicSubmenuBuilders_.end()) {
        // The builder is copied before the maps change. dropBindings erases entries and
        // appendElements inserts them, and an insertion that rehashes invalidates the iterator.
        const auto build = builder->second;
        dropBindings(menu);
        menu->clear();
        appendElements(menu, build ? build() : std::vector<QuorMenuElement>{});
    }
    // Not recursive: nested submenus refresh their own items when they open.
    refreshActions(menu, false);
}

void QuorAppMenuController::retranslate() { refreshActions(nullptr, true); }

void QuorAppMenuController::refreshActions(QMenu* menu, bool recursive) {
    // A null menu stands for the bar itself, whose actions are the top-level menus.
    const QList<QAction*> actions = menu ? menu->actions() : mainMenu_->actions();
    for (QAction* action : actions) {
        refreshAction(action);
        if (recursive && action->menu()) refreshActions(action->menu(), true);
    }
}

void QuorAppMenuController::refreshAction(QAction* action) {
    // A submenu's action only needs its title. Its items are refreshed when it opens, or by the
    // recursive pass.
    if (QMenu* child = action->menu()) {
        if (const auto title = menuTitleUpdaters_.find(child); title != menuTitleUpdaters_.end())
            child->setTitle(menuText(title->second()));
        return;
    }
    if (const auto hidden = hiddenChecks_.find(action); hidden != hiddenChecks_.end()) {
        action->setVisible(!hidden->second());
        return;
    }
    const auto found = itemBindings_.find(action);
    if (found == itemBindings_.end()) return;
    const ItemBinding& binding = found->second;
    if (binding.title) action->setText(menuText(binding.title()));
    // A hidden item is also disabled, so its shortcut cannot fire while it is out of sight.
    const bool hidden = binding.isHidden && binding.isHidden();
    action->setVisible(!hidden);
    action->setEnabled(!hidden && isEnabled(binding));
}

bool QuorAppMenuController::isEnabled(const ItemBinding& binding) const {
    if (binding.skipWhenEditingText && textInputHasFocus()) return false;
    // An item without an enabled check is always enabled, apart from the text-editing rule above.
    return !binding.isEnabled || binding.isEnabled();
}

void QuorAppMenuController::handleMenuAction(QAction* action) {
    const auto found = itemBindings_.find(action);
    if (found == itemBindings_.end()) return;
    // A shortcut may fire on a state older than the last opening: check it again.
    const auto binding = found->second;
    if ((binding.isHidden && binding.isHidden()) || !isEnabled(binding)) return;
    // The binding is a copy, so the action may rebuild menus or erase this entry while it runs.
    if (binding.action) binding.action();
}

// Read-only editors and spin boxes do not count, and a combo box counts only when it is editable.
// Any other widget type returns false.
bool QuorAppMenuController::textInputHasFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->isEditable();
    return false;
}

}  // namespace corvane
