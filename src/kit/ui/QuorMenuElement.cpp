/*
 * Builds menu descriptions as values of a variant of item, divider and submenu, and turns a key
 * equivalent plus modifiers into a QKeySequence. The language submenu wraps one shared
 * QuorLanguageSubmenu whose title and items are asked again through callbacks, so each opening
 * rebuilds plain items whose actions call back into that same object.
 */
#include "kit/ui/QuorMenuElement.hpp"

#include <memory>

#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorLanguageSubmenu.hpp"

namespace corvane {

QKeySequence quorKeySequence(std::string_view key, QuorKeyModifiers modifiers) {
    if (key.empty()) return {};
    QString text;
    // Modifiers are written in the fixed order Ctrl, Alt, Shift, Meta, so key "q" with command and
    // shift becomes Ctrl+Shift+Q.
    if (modifiers & QuorKeyModifier::command) text += QStringLiteral("Ctrl+");
    if (modifiers & QuorKeyModifier::option) text += QStringLiteral("Alt+");
    if (modifiers & QuorKeyModifier::shift) text += QStringLiteral("Shift+");
    if (modifiers & QuorKeyModifier::control) text += QStringLiteral("Meta+");
    text += QString::fromStdString(text::asciiUpper(key));
    // PortableText parses the English modifier names whatever the desktop's language.
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

QuorMenuElement QuorMenuElement::item(TitleProvider title, std::string keyEquivalent, QuorKeyModifiers modifiers,
                                      std::function<void()> action, Condition isEnabled, Condition isHidden,
                                      bool skipWhenEditingText) {
    // The field order follows the Item struct, where action comes last.
    return Item{std::move(title),    std::move(keyEquivalent), modifiers,          std::move(isEnabled),
                std::move(isHidden), skipWhenEditingText,      std::move(action)};
}

QuorMenuElement QuorMenuElement::divider(Condition isHidden) { return Divider{std::move(isHidden)}; }

QuorMenuElement QuorMenuElement::submenu(TitleProvider title, std::function<std::vector<QuorMenuElement>()> items) {
    return Submenu{std::move(title), std::move(items)};
}

QuorMenuElement QuorMenuElement::languageSubmenu(std::function<QuorLanguage()> current,
                                                 std::function<void(QuorLanguage)> onSelect) {
    // Shared ownership keeps the submenu object alive for as long as any copy of these callbacks,
    // or of the item actions built from them, exists.
    const auto submenu = std::make_shared<QuorLanguageSubmenu>(std::move(current), std::move(onSelect));
    return Submenu{[submenu] { return submenu->title(); },
                   [submenu] {
                       std::vector<QuorMenuElement> elements;
                       for (const auto& entry : submenu->items()) {
                           // The label is captured by value, so an item keeps the title it had
                           // when the list was built; items get no shortcut and no enable or hide
                           // conditions.
                           elements.push_back(item([label = entry.label] { return label; }, {}, {},
                                                   [submenu, entry] { submenu->choose(entry); }));
                       }
                       return elements;
                   }};
}

}  // namespace corvane
