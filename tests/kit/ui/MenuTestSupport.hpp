#pragma once

// What the menu tests read off a menu bar built by QuorAppMenuController: the visible
// entries with their shortcuts, the top titles, and a menu opened as the user opens it.

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

#include "kit/ui/QuorAppMenuController.hpp"

namespace corvane::testing {

// One visible entry: its title ("---" for a divider) and its shortcut in portable text.
struct MenuEntry {
    QString text;
    QString keys;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

inline void PrintTo(const MenuEntry& entry, std::ostream* out) {
    *out << '"' << entry.text.toStdString() << "\" " << entry.keys.toStdString();
}

inline std::vector<MenuEntry> entries(QMenu* menu) {
    std::vector<MenuEntry> result;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        result.push_back({action->isSeparator() ? QStringLiteral("---") : action->text(),
                          action->shortcut().toString(QKeySequence::PortableText)});
    }
    return result;
}

inline QStringList topTitles(const QuorAppMenuController& controller) {
    QStringList titles;
    for (QAction* action : controller.mainMenu()->actions()) titles << action->text();
    return titles;
}

inline QMenu* topMenu(const QuorAppMenuController& controller, int index) {
    return controller.mainMenu()->actions().at(index)->menu();
}

// Opening a menu as the user does: its aboutToShow notice.
inline void open(QMenu* menu) { emit menu->aboutToShow(); }

}  // namespace corvane::testing
