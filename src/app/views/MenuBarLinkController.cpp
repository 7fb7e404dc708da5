/*
 * Keeps a system tray icon in step with the view model and routes clicks on it to a popover or a
 * context menu. renderStatusItem gathers counts from the view model, menuBarStatusAppearance turns
 * them into a symbol, tint, badge text and tooltip, and drawStatusPixmap paints that at several
 * sizes. The controller owns the tray icon, the popover and the latest context menu. The popover's
 * closed and pressedOutside signals come back here: closed stamps the time the reopen guard
 * checks, and pressedOutside turns a right click on the icon into the menu. After tearDown,
 * ensureStatusItem refuses to recreate the icon, so later redraw and show calls do nothing.
 */
#include "app/views/MenuBarLinkController.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/MenuBarLinkPopoverView.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorSymbol.hpp"

namespace corvane {
namespace {

// A click on the icon first closes the open popover (the popup gives way to any click
// outside it); the same click then reaches the icon and must not reopen it.
constexpr std::chrono::milliseconds reopenGuard{350};

// Not active: a neutral grey that reads on light and dark panels alike (a tray has no
// template images that take the panel's own colour).
QColor idleColour() { return {150, 160, 176}; }

// With an empty title the glyph fills the whole square. Otherwise the glyph is shrunk into the
// upper part and a dark rounded badge holding the title is drawn across the bottom.
QPixmap drawStatusPixmap(const MenuBarStatusAppearance& appearance, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = appearance.active ? MenuBarLinkController::activeTint() : idleColour();
    const QString badge = QString::fromStdString(appearance.title).trimmed();
    const QIcon glyph = QuorSymbol::icon(appearance.symbol, colour);
    if (badge.isEmpty()) {
        glyph.paint(&painter, QRect(0, 0, side, side));
        return pixmap;
    }
    // The badge is 46% of the side, but at least 7: side 16 gives 16*46/100 = 7, side 64 gives 29.
    // The glyph's rect is side minus half the badge, so the badge covers the glyph's lower edge.
    const int badgeHeight = std::max(7, side * 46 / 100);
    glyph.paint(&painter, QRect(0, 0, side, side - badgeHeight / 2));
    // The half-pixel inset puts the 1-pixel border on pixel centres, so the antialiased outline
    // stays sharp.
    const QRectF badgeRect(0.5, side - badgeHeight + 0.5, side - 1.0, badgeHeight - 1.0);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(QColor(11, 14, 22, 235));
    painter.drawRoundedRect(badgeRect, badgeHeight / 3.0, badgeHeight / 3.0);
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setBold(true);
    // Starts two pixels under the badge height and shrinks until the title fits within side minus
    // 3 pixels, stopping at 5. For side 16 the badge is 7, so the start is 5 and the loop body
    // never runs.
    int pixelSize = badgeHeight - 2;
    for (; pixelSize > 5; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).horizontalAdvance(badge) <= side - 3) break;
    }
    // Needed when the loop runs out: it leaves pixelSize at 5 while the font still holds the last
    // size tried (6), or no size at all when the loop never ran.
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(appearance.active ? colour : QuorGlassTokens::textPrimary());
    painter.drawText(badgeRect, Qt::AlignCenter, badge);
    return pixmap;
}

}  // namespace

// Title priority: the first ready device's battery, then the combined device count, then LIVE for
// streaming alone, else empty. Example: 1 ready device at 85% plus 2 phones gives " 85%"; no ready
// devices and 2 phones gives " 2". Mirrors make the icon active but never appear in the title.
MenuBarStatusAppearance menuBarStatusAppearance(const MenuBarStatusFacts& facts) {
    MenuBarStatusAppearance appearance;
    const auto devices = facts.readyDevices + facts.activePhones;
    appearance.symbol = facts.displayStreaming ? "rectangle.on.rectangle.angled" : "iphone.and.arrow.forward";
    appearance.active = facts.mirrors > 0 || facts.displayStreaming || facts.readyDevices > 0 || facts.activePhones > 0;
    if (facts.readyDevices > 0 && facts.firstReadyBattery)
        appearance.title = " " + std::to_string(*facts.firstReadyBattery) + "%";
    else if (devices > 0)
        appearance.title = " " + std::to_string(devices);
    else if (facts.displayStreaming)
        appearance.title = " LIVE";
    // The tooltip gives the device total and either the LAN port or "Bridge Off", built without
    // the language lookup that the menu uses.
    appearance.tooltip = "Corvane \u00B7 " + std::to_string(devices) + " device(s) \u00B7 " +
                         (facts.serverRunning ? "LAN :" + std::to_string(facts.serverPort) : std::string("Bridge Off"));
    return appearance;
}

// The popover is created before the tray icon because handleActivation and the pressedOutside
// handler dereference popover_.
MenuBarLinkController::MenuBarLinkController(LinkStudioViewModel& viewModel, std::function<void()> onOpenStudio,
                                             std::function<void(bool)> onPopoverVisibilityChanged, QObject* parent)
    : QObject(parent),
      viewModel_(viewModel),
      onOpenStudio_(std::move(onOpenStudio)),
      onPopoverVisibilityChanged_(std::move(onPopoverVisibilityChanged)) {
    // Default quit action; callers may replace onQuit, and both quit entries read it when clicked.
    onQuit = [] { QCoreApplication::quit(); };
    // "Open Studio" in the popover first closes the popover.
    popover_ = std::make_unique<MenuBarLinkPopoverView>(
        viewModel_,
        [this] {
            closePopover();
            if (onOpenStudio_) onOpenStudio_();
        },
        QuorProductPalette::rovuVuzez().accentColor);
    // Goes through the controller's onQuit at click time, so replacing onQuit later also changes
    // what the popover's Quit button does.
    popover_->onQuit = [this] {
        if (onQuit) onQuit();
    };
    // closed is emitted from the popover's hideEvent. The timestamp taken here is compared against
    // reopenGuard in handleActivation.
    connect(popover_.get(), &MenuBarLinkPopoverView::closed, this, [this] {
        popoverClosedAt_ = std::chrono::steady_clock::now();
        if (onPopoverVisibilityChanged_) onPopoverVisibilityChanged_(false);
    });
    // While the popover is open it receives every click; a right click (or Control-click)
    // on the icon closes it and opens the menu, as it would with the popover closed.
    connect(popover_.get(), &MenuBarLinkPopoverView::pressedOutside, this,
            [this](QPoint position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
                // The menu is opened on a later event loop turn, after the current press has been
                // fully handled. The press only counts when it lands inside the tray icon's
                // geometry.
                const bool menuClick =
                    button == Qt::RightButton || (button == Qt::LeftButton && modifiers.testFlag(Qt::ControlModifier));
                if (menuClick && statusItem_ && statusItem_->geometry().contains(position))
                    QMetaObject::invokeMethod(this, &MenuBarLinkController::showContextMenu, Qt::QueuedConnection);
            });
    // Creates the icon, subscribes to changes, then draws the initial state.
    ensureStatusItem();
    bindViewModel();
    renderStatusItem();
}

MenuBarLinkController::~MenuBarLinkController() { tearDown(); }

QColor MenuBarLinkController::activeTint() { return QColor::fromRgbF(0.4f, 0.85f, 0.94f); }

// Each size is drawn separately so the badge font is fitted per size; the tray can then pick the
// pixmap nearest its panel height.
QIcon MenuBarLinkController::statusIcon(const MenuBarStatusAppearance& appearance) {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64}) icon.addPixmap(drawStatusPixmap(appearance, side));
    return icon;
}

QString MenuBarLinkController::text(std::string_view en, std::string_view tr) const {
    return quorUIText(en, tr, viewModel_.language());
}

// Creates the icon at most once. After tearDown it returns without creating one, and callers then
// see a null statusItem_.
void MenuBarLinkController::ensureStatusItem() {
    if (statusItem_ || tornDown_) return;
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, &MenuBarLinkController::handleActivation);
    statusItem_->setIcon(statusIcon(appearance_));
    statusItem_->show();
}

// Queued, so the redraw runs after the emitting code has finished updating the model. The
// connection handles are kept so tearDown can disconnect exactly these.
void MenuBarLinkController::bindViewModel() {
    // Each change only redraws, from the values current at that moment.
    for (auto signal : {&LinkStudioViewModel::androidDevicesChanged, &LinkStudioViewModel::activeMirrorSerialsChanged,
                        &LinkStudioViewModel::companionPeersChanged, &LinkStudioViewModel::isDisplayStreamingChanged,
                        &LinkStudioViewModel::isServerRunningChanged})
        subscriptions_.push_back(connect(&viewModel_, signal, this, &MenuBarLinkController::renderStatusItem,
                                         Qt::QueuedConnection));
}

void MenuBarLinkController::renderStatusItem() {
    ensureStatusItem();
    if (!statusItem_) return;
    // The ready list is fetched once, so the count and the first device's battery come from the
    // same list.
    const auto ready = viewModel_.readyAndroidDevices();
    MenuBarStatusFacts facts;
    facts.readyDevices = ready.size();
    facts.activePhones = viewModel_.activeCompanionPeers().size();
    facts.mirrors = viewModel_.activeMirrorSerials().size();
    facts.displayStreaming = viewModel_.isDisplayStreaming();
    if (!ready.empty() && ready.front().battery) facts.firstReadyBattery = ready.front().battery->level;
    facts.serverRunning = viewModel_.isServerRunning();
    facts.serverPort = viewModel_.activeServerPort();
    const auto appearance = menuBarStatusAppearance(facts);
    // Skips repainting when nothing visible changed. The null-icon check forces a redraw if the
    // icon has been cleared.
    if (appearance == appearance_ && !statusItem_->icon().isNull()) return;
    appearance_ = appearance;
    statusItem_->setIcon(statusIcon(appearance_));
    statusItem_->setToolTip(QString::fromStdString(appearance_.tooltip));
}

// Trigger activations carry no modifiers, so the Control state is read from the keyboard at that
// moment.
void MenuBarLinkController::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    const bool control = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    if (reason == QSystemTrayIcon::Context || (reason == QSystemTrayIcon::Trigger && control)) {
        closePopover();
        showContextMenu();
        return;
    }
    // Any other reason, such as a double or middle click, does nothing.
    if (reason != QSystemTrayIcon::Trigger) return;
    if (popover_->isVisible()) {
        closePopover();
        return;
    }
    // Example: the popover closed 200 ms ago because this same click fell outside it, so the click
    // is swallowed rather than reopening it. After 350 ms a click opens it again.
    if (std::chrono::steady_clock::now() - popoverClosedAt_ < reopenGuard) return;
    showPopover();
}

// Reports true before showing; the matching false comes from the popover's closed signal.
void MenuBarLinkController::showPopover() {
    ensureStatusItem();
    if (!statusItem_ || popover_->isVisible()) return;
    if (onPopoverVisibilityChanged_) onPopoverVisibilityChanged_(true);
    popover_->showNextTo(statusItem_->geometry());
}

void MenuBarLinkController::closePopover() {
    if (popover_ && popover_->isVisible()) popover_->close();
}

// A fresh menu is built each time, so its texts follow the current language and the display item
// matches the streaming state at that moment. The caller owns the result.
std::unique_ptr<QMenu> MenuBarLinkController::buildContextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("MenuBarLinkContextMenu"));
    menu->addAction(text("Push Clipboard to Phone", "Panoyu Telefona Gönder"), this,
                    [this] { viewModel_.pushMacClipboardToPhone(); });
    // The pairing URL carries the session token: it goes to the clipboard marked secret.
    menu->addAction(text("Copy Companion Pairing URL", "Eşleştirme Bağlantısını Kopyala"), this,
                    [this] { viewModel_.copyPairingURL(); });
    menu->addAction(viewModel_.isDisplayStreaming() ? text("Stop Wireless Display", "Kablosuz Ekranı Durdur")
                                                    : text("Start Wireless Display", "Kablosuz Ekranı Başlat"),
                    this, [this] {
                        // The state may have changed while the menu was open.
                        if (viewModel_.isDisplayStreaming())
                            viewModel_.stopWirelessDisplay();
                        else
                            viewModel_.startWirelessDisplay();
                    });
    menu->addSeparator();
    menu->addAction(text("Open Corvane Studio", "Corvane Stüdyoyu Aç"), this, [this] {
        if (onOpenStudio_) onOpenStudio_();
    });
    auto* quit = menu->addAction(text("Quit Corvane", "Corvane'ten Çık"), this, [this] {
        if (onQuit) onQuit();
    });
    // Adds a Ctrl+Q shortcut to the quit entry.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    return menu;
}

// The previous menu is closed and released from the unique_ptr before deleteLater, so it is
// deleted once, on the event loop, not in the middle of its own event. contextMenu_ is a QPointer,
// so it clears itself when that menu is gone.
void MenuBarLinkController::showContextMenu() {
    ensureStatusItem();
    if (ownedMenu_) {
        ownedMenu_->close();
        ownedMenu_.release()->deleteLater();
    }
    ownedMenu_ = buildContextMenu();
    contextMenu_ = ownedMenu_.get();
    const QRect anchor = statusItem_ ? statusItem_->geometry() : QRect();
    // Pops up 4 pixels below the icon's left edge. When the tray reports an empty geometry, it
    // opens at the cursor instead.
    ownedMenu_->popup(anchor.isEmpty() ? QCursor::pos() : QPoint(anchor.left(), anchor.bottom() + 1 + 4));
}

// Calling it again does nothing. tornDown_ is set before the icon is dropped, so no later
// ensureStatusItem call can bring the icon back.
void MenuBarLinkController::tearDown() {
    if (tornDown_) return;
    closePopover();
    if (ownedMenu_) ownedMenu_->close();
    for (const auto& subscription : subscriptions_) disconnect(subscription);
    subscriptions_.clear();
    tornDown_ = true;
    if (statusItem_) {
        statusItem_->hide();
        statusItem_.reset();
    }
}

}  // namespace corvane
