#pragma once

#include <QFlags>
#include <QKeySequence>

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// Modifier keys as the menu descriptions name them. On Linux Command is Ctrl,
// Option is Alt and Control is the Meta (Super) key.
enum class QuorKeyModifier : unsigned { command = 1, option = 2, shift = 4, control = 8 };
Q_DECLARE_FLAGS(QuorKeyModifiers, QuorKeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(QuorKeyModifiers)

// The shortcut of a key equivalent ("q", ",", "O"; letters ignore case); empty
// when the key is empty, whatever the modifiers.
QKeySequence quorKeySequence(std::string_view key, QuorKeyModifiers modifiers);

// One entry of a menu description. Titles, visibility and enabled states are
// callbacks, asked again every time the menu opens, so they follow the UI language.
class QuorMenuElement {
public:
    using TitleProvider = std::function<std::string()>;
    using Condition = std::function<bool()>;

    struct Item {
        TitleProvider title;
        std::string keyEquivalent;
        QuorKeyModifiers modifiers;
        Condition isEnabled;  // empty: enabled
        Condition isHidden;   // empty: shown
        // Disabled while a text field has the focus, so its shortcut types there instead.
        bool skipWhenEditingText = false;
        std::function<void()> action;
    };
    struct Divider {
        Condition isHidden;
    };
    struct Submenu {
        TitleProvider title;
        // Asked again each time the submenu opens.
        std::function<std::vector<QuorMenuElement>()> items;
    };

    static QuorMenuElement item(TitleProvider title, std::string keyEquivalent, QuorKeyModifiers modifiers,
                                std::function<void()> action, Condition isEnabled = {}, Condition isHidden = {},
                                bool skipWhenEditingText = false);
    static QuorMenuElement divider(Condition isHidden = {});
    static QuorMenuElement submenu(TitleProvider title, std::function<std::vector<QuorMenuElement>()> items);
    // The "Language" submenu: the system item and every language, the chosen one
    // ticked, rebuilt from `current` and the stored preference at each opening.
    static QuorMenuElement languageSubmenu(std::function<QuorLanguage()> current,
                                           std::function<void(QuorLanguage)> onSelect);

    QuorMenuElement(Item item) : value_(std::move(item)) {}
    QuorMenuElement(Divider divider) : value_(std::move(divider)) {}
    QuorMenuElement(Submenu submenu) : value_(std::move(submenu)) {}

    const std::variant<Item, Divider, Submenu>& value() const { return value_; }

private:
    std::variant<Item, Divider, Submenu> value_;
};

}  // namespace corvane
