/*
 * Creates the studio's main window on first use and keeps it for the controller's life. It
 * restores the window's geometry and selected tab from an INI file under the XDG config directory.
 * show() goes through ensureWindow(), which builds the window, its central view and its menu once,
 * and later calls reuse them. The controller filters the window's own events to save state on
 * close and to report visibility through the callback given at construction. The tab is written
 * whenever the view model changes it, while geometry is written only on close, or on destruction
 * with the window visible.
 */
#include "app/LinkStudioWindowController.hpp"

#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/MainLinkStudioView.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {

// Reads the saved tab before any window exists, so the view model starts on it; a missing or
// unknown value leaves the view model's tab as it is.
LinkStudioWindowController::LinkStudioWindowController(LinkStudioViewModel& viewModel,
                                                       std::function<void(bool)> onVisibilityChanged)
    : viewModel_(viewModel), onVisibilityChanged_(std::move(onVisibilityChanged)) {
    // A plain settings file: an unreadable or foreign one reads as empty and is written anew.
    const auto file = xdg::configHome() / "corvane" / "studio-window.ini";
    // state_ lives as long as the controller; the tab connection below and saveWindowState both
    // write through it.
    state_ = std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    const auto saved = state_->value(QStringLiteral("studioWindow/selectedTab")).toString().toStdString();
    if (const auto tab = studioTabFromRawValue(saved)) viewModel_.setSelectedTab(*tab);
    // With this as context object, the connection ends when the controller is destroyed, so the
    // lambda never runs after state_ is freed.
    connect(&viewModel_, &LinkStudioViewModel::selectedTabChanged, this, [this] {
        state_->setValue(QStringLiteral("studioWindow/selectedTab"), viewModel_.selectedTabName());
    });
}

LinkStudioWindowController::~LinkStudioWindowController() {
    // Only a visible window is saved here; a closed one was already saved by the Close event in
    // eventFilter.
    if (window_ && window_->isVisible()) saveWindowState();
}

void LinkStudioWindowController::saveWindowState() {
    state_->setValue(QStringLiteral("studioWindow/geometry"), window_->saveGeometry());
    state_->setValue(QStringLiteral("studioWindow/selectedTab"), viewModel_.selectedTabName());
    // sync() writes to disk now rather than whenever QSettings next flushes on its own.
    state_->sync();
}

QMainWindow* LinkStudioWindowController::ensureWindow() {
    // The first call builds everything and later calls return the same window, so the menu, flags
    // and event filter are set up only once.
    if (window_) return window_.get();
    window_ = std::make_unique<QMainWindow>();
    window_->setWindowTitle(QString::fromUtf8("Corvane \u2014 by Halvenor"));
    window_->setObjectName("com.halvenor.corvane.studioWindow");
    window_->setMinimumSize(1020, 680);
    // The view is parented to the window, so Qt deletes it along with window_; view_ is only a
    // pointer into it.
    view_ = new MainLinkStudioView(viewModel_, QuorProductPalette::rovuVuzez().accentColor, window_.get());
    view_->setMinimumSize(1020, 680);
    window_->setCentralWidget(view_);
    const auto geometry = state_->value(QStringLiteral("studioWindow/geometry")).toByteArray();
    // Falls back to 1160×760, centred on the primary screen's available area, when nothing is
    // saved or restoreGeometry rejects the bytes. Example: an available area of 1920×1040 at the
    // origin has its centre near (960,520), so the top-left lands near (380,140).
    if (geometry.isEmpty() || !window_->restoreGeometry(geometry)) {
        window_->resize(1160, 760);
        if (const auto* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window_->size());
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    buildMenu();
    // Applies a skip-taskbar choice made before the window existed, which setSkipTaskbar kept in
    // skipTaskbar_.
    if (skipTaskbar_) window_->setWindowFlag(Qt::Tool, true);
    // Without this filter, the close, state and activation events handled in eventFilter would
    // never reach it.
    window_->installEventFilter(this);
    return window_.get();
}

void LinkStudioWindowController::buildMenu() {
    auto* menu = window_->menuBar()->addMenu("Corvane");
    // Actions start with empty text that retitle fills in; each lambda has this as context, so it
    // stops firing once the controller is gone.
    auto* open = menu->addAction({}, this, [this] { show(); });
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    auto* refresh = menu->addAction({}, this, [this] { viewModel_.refreshAndroidDevices(false); });
    refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    menu->addSeparator();
    auto* push = menu->addAction({}, this, [this] { viewModel_.pushMacClipboardToPhone(); });
    push->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    auto* display = menu->addAction({}, this, [this] { viewModel_.toggleWirelessDisplay(); });
    display->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    // Titles follow the language and the display state.
    const auto retitle = [this, open, refresh, push, display] {
        const auto title = [this](std::string_view en, std::string_view tr) {
            return QString::fromStdString(quorText(en, tr, viewModel_.language()));
        };
        open->setText(title("Open Corvane Studio", "Corvane Stüdyoyu Aç"));
        refresh->setText(title("Refresh Android Devices", "Android Cihazları Yenile"));
        push->setText(title("Push PC Clipboard to Phone", "PC Panosunu Telefona Gönder"));
        display->setText(viewModel_.isDisplayStreaming()
                             ? title("Stop Wireless Second Display", "Kablosuz İkinci Ekranı Durdur")
                             : title("Start Wireless Second Display", "Kablosuz İkinci Ekranı Başlat"));
    };
    connect(&viewModel_, &LinkStudioViewModel::languageChanged, menu, retitle);
    connect(&viewModel_, &LinkStudioViewModel::isDisplayStreamingChanged, menu, retitle);
    // Runs once now, so the actions have text before either signal fires.
    retitle();
}

void LinkStudioWindowController::show() {
    auto* window = ensureWindow();
    // Clears only the minimized bit, so a window that was maximized comes back maximized.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // Reports visible even when the window was already shown.
    if (onVisibilityChanged_) onVisibilityChanged_(true);
}

void LinkStudioWindowController::setSkipTaskbar(bool skip) {
    skipTaskbar_ = skip;
    if (!window_) return;
    const bool visible = window_->isVisible();
    // Qt::Tool keeps the window out of the taskbar; visibility is read beforehand because changing
    // the flag alters it.
    window_->setWindowFlag(Qt::Tool, skip);
    if (visible) window_->show();  // changing flags hides a window
}

bool LinkStudioWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Saves on every close, which only hides the window and keeps it for the next show().
    if (watched == window_.get() && event->type() == QEvent::Close) saveWindowState();
    if (watched == window_.get() && onVisibilityChanged_) {
        switch (event->type()) {
            case QEvent::Close: onVisibilityChanged_(false); break;
            // A state change reports hidden only when the window is minimized; maximizing or
            // restoring reports visible.
            case QEvent::WindowStateChange: onVisibilityChanged_(!window_->isMinimized()); break;
            case QEvent::WindowActivate: onVisibilityChanged_(true); break;
            default: break;
        }
    }
    // Never swallows an event, so the window still handles its own close and state changes.
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
