#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

#include "kit/app/QuorAppVersion.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/logging/QuorAppLogger.hpp"



namespace corvane {

class QuorVersionAndLogsView;
class QuorVersionBadge;

// The version badge as a button: pressing it opens the version and logs view
// in a window-modal dialog whose close control dismisses it.
class QuorVersionBadgeButton : public QPushButton {
    Q_OBJECT

public:
    QuorVersionBadgeButton(std::string appName, QuorAppVersion version, std::shared_ptr<QuorAppLogger> logger,
                           const QColor& accent, std::function<QuorLanguage()> language, bool showBuild = false,
                           QWidget* parent = nullptr);

    QuorVersionBadge* badge() const { return badge_; }
    // The open dialog and its view; null while none is open.
    QDialog* dialog() const { return dialog_; }
    QuorVersionAndLogsView* dialogView() const;

public slots:
    void present();
    // Tooltip, and the open view's texts, in the current language.
    void retranslate();

private:
    std::string appName_;
    QuorAppVersion version_;
    std::shared_ptr<QuorAppLogger> logger_;
    QColor accent_;
    std::function<QuorLanguage()> language_;
    QuorVersionBadge* badge_;
    QPointer<QDialog> dialog_;
    QPointer<QuorVersionAndLogsView> dialogView_;
};

}  // namespace corvane
