#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/views/NotificationsClipboardUIState.hpp"
#include "app/views/ViewTextBindings.hpp"
#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/MirroredNotification.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

class LinkStudioViewModel;
class ViewRowList;

// The inbox tab: phone notifications mirrored to the desktop beside the clipboard timeline.
class NotificationsClipboardTabView : public QWidget {
    Q_OBJECT

public:
    NotificationsClipboardTabView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent = nullptr);

    NotificationsClipboardUIState& ui() { return ui_; }

    // A curl command that posts a sample notification to the server's webhook.
    static std::string webhookSampleCommand(std::string_view host, std::uint16_t port, std::string_view token);
    // The notifications whose app name, title, body (ignoring case) or code contain the trimmed
    // query, in their order; all of them for a blank query. The sender is not searched.
    static std::vector<MirroredNotification> filteredNotifications(const std::vector<MirroredNotification>& notifications,
                                                                   const QString& query);

private:
    QWidget* buildInboxColumn();
    QWidget* buildClipboardColumn();
    void copyWebhook();
    void sendComposed();
    QWidget* makeNotificationRow(const MirroredNotification& notification);
    QWidget* makeClipboardRow(const ClipboardSyncEntry& entry);
    void renderNotifications();
    void renderClipboard();
    void renderComposeButton();
    void renderSettings();

    LinkStudioViewModel& viewModel_;
    QColor accent_;
    NotificationsClipboardUIState ui_;
    ViewTextBindings texts_;

    QLineEdit* search_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    QWidget* inboxEmpty_ = nullptr;
    QWidget* inboxScroll_ = nullptr;
    ViewRowList* inboxList_ = nullptr;
    QPlainTextEdit* compose_ = nullptr;
    QCheckBox* autoSync_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* clipboardEmpty_ = nullptr;
    QWidget* clipboardScroll_ = nullptr;
    ViewRowList* clipboardList_ = nullptr;
};

}  // namespace corvane
