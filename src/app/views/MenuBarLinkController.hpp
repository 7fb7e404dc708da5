#pragma once

#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>


namespace corvane {

class LinkStudioViewModel;
class MenuBarLinkPopoverView;

// What the tray icon shows, worked out from the counts that drive it.
struct MenuBarStatusFacts {
    std::size_t readyDevices = 0;
    std::size_t activePhones = 0;
    std::size_t mirrors = 0;
    bool displayStreaming = false;
    std::optional<std::int64_t> firstReadyBattery;  // level of the first ready device, when it reports one
    bool serverRunning = false;
    std::uint16_t serverPort = 0;
};

struct MenuBarStatusAppearance {
    std::string_view symbol;
    bool active = false;  // drawn in the active tint
    std::string title;    // " 85%", " 2", " LIVE" or empty
    std::string tooltip;  // always English

    friend bool operator==(const MenuBarStatusAppearance&, const MenuBarStatusAppearance&) = default;
};

MenuBarStatusAppearance menuBarStatusAppearance(const MenuBarStatusFacts& facts);

// Corvane's tray icon: its drawn state and tooltip, the popover a left click toggles and
// the context menu a right click (or Control-click) opens, built anew in the current language.
class MenuBarLinkController : public QObject {
    Q_OBJECT

public:
    MenuBarLinkController(LinkStudioViewModel& viewModel, std::function<void()> onOpenStudio,
                          std::function<void(bool)> onPopoverVisibilityChanged, QObject* parent = nullptr);
    ~MenuBarLinkController() override;

    // The active tint: calibrated (0.4, 0.85, 0.94).
    static QColor activeTint();
    // The drawn icon: the symbol, tinted when active, with the title as a badge along its bottom.
    static QIcon statusIcon(const MenuBarStatusAppearance& appearance);

    // Closes the popover, drops the subscriptions and removes the icon from the tray.
    void tearDown();
    void renderStatusItem();
    void showPopover();
    void showContextMenu();
    // Left click toggles the popover; right click and Control-click open the context menu.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    // Closes the popover if it is shown; the popover reports false.
    void closePopover();

    // "Quit Corvane" and the popover's "Quit": ends the application unless replaced.
    std::function<void()> onQuit;

    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    MenuBarLinkPopoverView* popover() const { return popover_.get(); }
    // The context menu while it is open (or the last one built).
    QMenu* contextMenu() const { return contextMenu_; }
    const MenuBarStatusAppearance& appearance() const { return appearance_; }
    // The context menu as it would be shown now.
    std::unique_ptr<QMenu> buildContextMenu();

private:
    void ensureStatusItem();
    void bindViewModel();
    QString text(std::string_view en, std::string_view tr) const;

    LinkStudioViewModel& viewModel_;
    std::function<void()> onOpenStudio_;
    std::function<void(bool)> onPopoverVisibilityChanged_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<MenuBarLinkPopoverView> popover_;
    QPointer<QMenu> contextMenu_;
    std::unique_ptr<QMenu> ownedMenu_;
    std::vector<QMetaObject::Connection> subscriptions_;
    MenuBarStatusAppearance appearance_;
    std::chrono::steady_clock::time_point popoverClosedAt_{};
    bool tornDown_ = false;
};

}  // namespace corvane
