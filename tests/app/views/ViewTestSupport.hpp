#pragma once

// Helpers of the studio view tests: buttons by name, screenshots of a tab in both languages.

#include <QAbstractSlider>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "StudioTestSupport.hpp"
#include "kit/ui/WidgetChecks.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane::testing {

inline QColor testAccent() { return QuorProductPalette::rovuVuzez().accentColor; }

template <class T = QPushButton>
T* child(const QWidget& parent, const char* name) {
    auto* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Every control can be reached with the keyboard, and a button without a text has a name and a tooltip.
inline void expectKeyboardReachableAndNamed(const QWidget& root) {
    for (QWidget* control : root.findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QAbstractSlider*>(control) || qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QPlainTextEdit*>(control);
        // Scroll bars and a line edit's own icon buttons are Qt's keyboard business, not the view's.
        if (!isControl || !control->isVisibleTo(&root) || qobject_cast<QScrollBar*>(control) ||
            qobject_cast<QLineEdit*>(control->parentWidget()))
            continue;
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->objectName().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->text().isEmpty()) {
            EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
            if (!button->icon().isNull()) {
                EXPECT_EQ(button->toolTip(), button->accessibleName()) << button->objectName().toStdString();
            }
        }
    }
}

// Grabs the tab at the window's default size on the studio's ground and style, in English and
// Turkish, as screenshots "<name>-<en|tr>" for a look by eye; no text may be cut off.
inline void saveTabScreenshots(LinkStudioViewModel& model, const std::string& name,
                               const std::function<QWidget*(QWidget* host)>& makeView) {
    QuorGroundBackground host;
    host.setStyleSheet(quorStyleSheet(testAccent()));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(makeView(&host));
    host.resize(1160, 760);
    host.show();
    for (const auto language : {QuorLanguage::en, QuorLanguage::tr}) {
        model.setLanguage(language);
        spin(std::chrono::milliseconds(150));
        const QString file = QString::fromStdString(name) + (language == QuorLanguage::en ? "-en" : "-tr");
        EXPECT_TRUE(QFile::exists(saveScreenshot(host, file))) << file.toStdString();
        EXPECT_EQ(auditView(&host), std::vector<std::string>{}) << file.toStdString();
        expectKeyboardReachableAndNamed(host);
    }
    model.setLanguage(QuorLanguage::en);
}

}  // namespace corvane::testing
