#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/localization/QuorLanguageMenuItem.hpp"
#include "kit/localization/QuorLanguagePickerState.hpp"

class QComboBox;
class QLabel;

namespace corvane {

// The UI language picker: a drop-down of the system item, a divider and every
// language by its display name, showing the user's choice.
class QuorLanguagePicker : public QWidget {
    Q_OBJECT

public:
    // `language` returns the language in use; `onSelect` receives the choice.
    // Without `title` the label reads "Language" / "Dil"; `showTitle` false hides it.
    QuorLanguagePicker(std::function<QuorLanguage()> language, std::function<void(QuorLanguage)> onSelect,
                       std::optional<std::string> title = std::nullopt, bool showTitle = true, QWidget* parent = nullptr);

    QComboBox* comboBox() const { return combo_; }
    const QuorLanguagePickerState& state() const { return state_; }

public slots:
    // Fills the items and labels again in the current language and shows the current choice.
    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(int index);

    std::function<QuorLanguage()> language_;
    std::function<void(QuorLanguage)> onSelect_;
    std::optional<std::string> title_;
    QuorLanguagePickerState state_;
    std::vector<QuorLanguageMenuItem> items_;
    QLabel* titleLabel_;
    QComboBox* combo_;
};

}  // namespace corvane
