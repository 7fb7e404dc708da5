/*
 * Makes a flat button wrapping a version badge that, on click, opens a window-modal dialog hosting
 * the version and logs view in a scroll area. The dialog deletes itself on close, and the
 * QPointers dialog_ and dialogView_ then read null, so present can tell whether to build a new
 * dialog or raise the existing one. retranslate updates the tooltip, the dialog title and the open
 * view.
 */
#include "kit/ui/QuorVersionBadgeButton.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorVersionAndLogsView.hpp"
#include "kit/ui/QuorVersionBadge.hpp"

namespace corvane {

QuorVersionBadgeButton::QuorVersionBadgeButton(std::string appName, QuorAppVersion version,
                                               std::shared_ptr<QuorAppLogger> logger, const QColor& accent,
                                               std::function<QuorLanguage()> language, bool showBuild, QWidget* parent)
    : QPushButton(parent),
      appName_(std::move(appName)),
      version_(std::move(version)),
      logger_(std::move(logger)),
      accent_(accent),
      language_(std::move(language)) {
    applyQuorButtonStyle(this, QuorButtonKind::plain);
    badge_ = new QuorVersionBadge(version_, showBuild, this);
    // Clicks pass through the badge so they reach the button and trigger present.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(badge_);
    const QSize badgeSize = badge_->sizeHint();
    // The badge's hint plus 8 in each direction: a 20px-high badge makes a 28px-high button.
    setFixedSize(badgeSize.width() + 8, badgeSize.height() + 8);
    connect(this, &QPushButton::clicked, this, &QuorVersionBadgeButton::present);
    retranslate();
}

void QuorVersionBadgeButton::present() {
    // Only one dialog at a time; a second click brings the open one forward.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // Parented to this button's window so window modality blocks that window; WA_DeleteOnClose
    // frees it on close.
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setStyleSheet(quorStyleSheet(accent_));
    auto* ground = new QuorGroundBackground(dialog);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ground);
    auto* scroll = new QScrollArea(ground);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* groundLayout = new QVBoxLayout(ground);
    groundLayout->setContentsMargins(0, 0, 0, 0);
    groundLayout->addWidget(scroll);
    // No fallback releases are passed, and the view's close control closes, and thereby deletes,
    // the dialog.
    auto* view = new QuorVersionAndLogsView(appName_, version_, logger_, accent_, language_, {},
                                            [dialog] { dialog->close(); });
    scroll->setWidget(view);
    dialog->resize(680, 720);
    dialog_ = dialog;
    dialogView_ = view;
    // Runs after dialog_ is set so the new dialog gets its window title.
    retranslate();
    dialog->show();
}

QuorVersionAndLogsView* QuorVersionBadgeButton::dialogView() const { return dialogView_; }

void QuorVersionBadgeButton::retranslate() {
    const std::string display = version_.detailedDisplay();
    const QString tip = quorUIText("Version " + display + " — Click to view Release History & Logs",
                                   "Sürüm " + display + " — Sürüm Geçmişi ve Logları görmek için tıklayın", language_());
    setToolTip(tip);
    setAccessibleName(tip);
    if (dialog_) dialog_->setWindowTitle(quorUIText("Version & Logs", "Sürüm & Loglar", language_()));
    if (dialogView_) dialogView_->retranslate();
}

}  // namespace corvane
