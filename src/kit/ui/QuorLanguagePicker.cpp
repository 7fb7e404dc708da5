/*
 * Builds a language drop-down from the items of a QuorLanguagePickerState, labelled in the
 * language that the language_ callback reports. retranslate rebuilds the label and the rows.
 * showEvent refreshes them only when syncFromDefaults returns true, and choose hands the picked
 * item and onSelect_ to the state before rebuilding.
 */
#include "kit/ui/QuorLanguagePicker.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "kit/ui/QuorStyle.hpp"

namespace corvane {

QuorLanguagePicker::QuorLanguagePicker(std::function<QuorLanguage()> language, std::function<void(QuorLanguage)> onSelect,
                                       std::optional<std::string> title, bool showTitle, QWidget* parent)
    : QWidget(parent), language_(std::move(language)), onSelect_(std::move(onSelect)), title_(std::move(title)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    titleLabel_ = makeQuorLabel({}, QuorTextRole::secondary, this);
    titleLabel_->setVisible(showTitle);
    combo_ = new QComboBox(this);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    titleLabel_->setBuddy(combo_);
    layout->addWidget(titleLabel_);
    layout->addWidget(combo_);
    // activated fires only for user picks, so the setCurrentIndex in retranslate does not re-enter
    // choose.
    connect(combo_, &QComboBox::activated, this, &QuorLanguagePicker::choose);
    state_.syncFromDefaults();
    retranslate();
}

void QuorLanguagePicker::retranslate() {
    const QuorLanguage language = language_();
    const QString title = toQString(quorLanguagePickerTitle(title_, language));
    titleLabel_->setText(title);
    combo_->setAccessibleName(title);
    combo_->setToolTip(title);
    items_ = state_.items(language);
    // Blocking keeps clear() and the index reset from emitting change signals while the rows are
    // rebuilt.
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    int current = -1;
    for (const auto& item : items_) {
        if (item.kind == QuorLanguageMenuItem::Kind::divider) {
            combo_->insertSeparator(combo_->count());
            continue;
        }
        // Rows are counted with separators included, so the index equals the item's index: with
        // items system, divider, A, B and B checked, current is 3.
        if (item.checked) current = combo_->count();
        combo_->addItem(toQString(item.label));
    }
    // With no checked item the index stays -1 and the combo shows no selection.
    combo_->setCurrentIndex(current);
}

void QuorLanguagePicker::showEvent(QShowEvent* event) {
    if (state_.syncFromDefaults()) retranslate();
    QWidget::showEvent(event);
}

void QuorLanguagePicker::choose(int index) {
    // Separators take a row in the combo box as they do in the item list.
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    // The item is copied, so it stays valid even if items_ is rebuilt while the choice is handled.
    const QuorLanguageMenuItem item = items_[static_cast<std::size_t>(index)];
    state_.choose(item, onSelect_);
    retranslate();
}

}  // namespace corvane
