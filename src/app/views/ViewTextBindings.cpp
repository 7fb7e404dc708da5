/*
 * Keeps a list of setter callbacks, each paired with its English and Turkish text, and reapplies
 * them all in the view model's current language on `retranslate`. The widget helpers only build a
 * setter and pass it to `bind`.
 */
#include "app/views/ViewTextBindings.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/LinkStudioViewModel.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {

QString ViewTextBindings::text(std::string_view en, std::string_view tr) const {
    return quorUIText(en, tr, viewModel_.language());
}

void ViewTextBindings::bind(std::function<void(const QString&)> apply, std::string_view en, std::string_view tr) {
    apply(text(en, tr));
    // The texts are copied into owned strings because `retranslate` reads them after the caller's
    // views may be gone.
    bindings_.push_back({std::move(apply), std::string(en), std::string(tr)});
}

void ViewTextBindings::label(QLabel* label, std::string_view en, std::string_view tr) {
    bind([label](const QString& value) { label->setText(value); }, en, tr);
}

void ViewTextBindings::button(QAbstractButton* button, std::string_view en, std::string_view tr) {
    bind([button](const QString& value) { button->setText(value); }, en, tr);
}

void ViewTextBindings::iconButton(QAbstractButton* button, std::string_view en, std::string_view tr) {
    bind(
        [button](const QString& value) {
            button->setToolTip(value);
            button->setAccessibleName(value);
        },
        en, tr);
}

void ViewTextBindings::placeholder(QLineEdit* field, std::string_view en, std::string_view tr) {
    bind([field](const QString& value) { field->setPlaceholderText(value); }, en, tr);
}

void ViewTextBindings::placeholder(QPlainTextEdit* editor, std::string_view en, std::string_view tr) {
    bind([editor](const QString& value) { editor->setPlaceholderText(value); }, en, tr);
}

void ViewTextBindings::retranslate() const {
    // Each setter holds the raw widget pointer it was given, so retranslating needs those widgets
    // to still exist.
    for (const auto& binding : bindings_) binding.apply(text(binding.en, binding.tr));
}

}  // namespace corvane
