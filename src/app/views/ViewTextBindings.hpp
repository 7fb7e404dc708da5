#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace corvane {

class LinkStudioViewModel;

// The English/Turkish texts of a view's fixed widgets. Each binding is applied at once and
// again by `retranslate`, so a view follows the view model's language without rebuilding.
class ViewTextBindings {
public:
    explicit ViewTextBindings(const LinkStudioViewModel& viewModel) : viewModel_(viewModel) {}

    // The text in the current language.
    QString text(std::string_view en, std::string_view tr) const;

    void bind(std::function<void(const QString&)> apply, std::string_view en, std::string_view tr);
    void label(QLabel* label, std::string_view en, std::string_view tr);
    void button(QAbstractButton* button, std::string_view en, std::string_view tr);
    // Tooltip and accessible name of an icon-only button.
    void iconButton(QAbstractButton* button, std::string_view en, std::string_view tr);
    void placeholder(QLineEdit* field, std::string_view en, std::string_view tr);
    void placeholder(QPlainTextEdit* editor, std::string_view en, std::string_view tr);

    void retranslate() const;

private:
    struct Binding {
        std::function<void(const QString&)> apply;
        std::string en;
        std::string tr;
    };

    const LinkStudioViewModel& viewModel_;
    std::vector<Binding> bindings_;
};

}  // namespace corvane
