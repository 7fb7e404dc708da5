#pragma once

#include <QColor>
#include <QPointer>

#include <array>
#include <string_view>

#include "app/LinkStudioTab.hpp"
#include "kit/ui/QuorGlassCard.hpp"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class LinkStudioViewModel;
class QuorToastBanner;

// The studio window's root view: the header bar with the tab buttons, the refresh and
// bridge buttons, the selected tab's view below a divider, and the toast banner.
class MainLinkStudioView : public QuorGroundBackground {
    Q_OBJECT

public:
    MainLinkStudioView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent = nullptr);

    // Places `accessory` (e.g. the version badge) right beside the "Corvane" title,
    // replacing an earlier one.
    void setHeaderAccessory(QWidget* accessory);

    QPushButton* tabButton(LinkStudioTab tab) const;
    QLabel* tabTitleLabel(LinkStudioTab tab) const;
    QLabel* tabBadgeLabel(LinkStudioTab tab) const;
    QLabel* subtitleLabel() const { return subtitle_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    QPushButton* bridgeButton() const { return bridgeButton_; }
    QWidget* currentTabView() const { return content_; }
    QuorToastBanner* toastBanner() const { return toast_; }
    // The standing notice below the header (hidden when there is none).
    QWidget* noticeBar() const { return notice_; }
    QLabel* noticeLabel() const { return noticeLabel_; }
    QPushButton* noticeDismissButton() const { return noticeDismiss_; }

private:
    struct TabButton {
        QPushButton* button = nullptr;
        QLabel* title = nullptr;
        QLabel* badge = nullptr;
    };

    QString text(std::string_view en, std::string_view tr) const;
    QWidget* makeHeader();
    QWidget* makeNoticeBar();
    void updateNotice();
    void retitle();
    void styleTabButtons();
    void restyleTabButtons();
    void fitTabButtons();
    void updateBadge();
    void updateBridgeButton();
    void showSelectedTab();
    void selectedTabChanged();
    void updateToast();

    LinkStudioViewModel& viewModel_;
    QColor accent_;
    LinkStudioTab shownTab_;
    QVBoxLayout* contentSlot_ = nullptr;
    QHBoxLayout* accessorySlot_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* bridgeButton_ = nullptr;
    std::array<TabButton, 5> tabs_{};
    QPointer<QWidget> accessory_;
    QPointer<QWidget> content_;
    QuorToastBanner* toast_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeLabel_ = nullptr;
    QPushButton* noticeDismiss_ = nullptr;
};

}  // namespace corvane
