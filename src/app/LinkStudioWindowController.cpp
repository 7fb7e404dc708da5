#include "app/LinkStudioWindowController.hpp"

#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/LinkStudioMainMenu.hpp"
#include "app/views/MainLinkStudioView.hpp"
#include "kit/app/QuorAppVersion.hpp"
#include "kit/ui/QuorVersionBadgeButton.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/ui/QuorGlassTokens.hpp"

namespace corvane {

LinkStudioWindowController::LinkStudioWindowController(LinkStudioViewModel& viewModel,
                                                       std::function<void(bool)> onVisibilityChanged)
    : viewModel_(viewModel), onVisibilityChanged_(std::move(onVisibilityChanged)) {
    // A plain settings file: an unreadable or foreign one reads as empty and is written anew.
    const auto file = xdg::configHome() / "corvane" / "studio-window.ini";
    state_ = std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    const auto saved = state_->value(QStringLiteral("studioWindow/selectedTab")).toString().toStdString();
    if (const auto tab = studioTabFromRawValue(saved)) viewModel_.setSelectedTab(*tab);
    connect(&viewModel_, &LinkStudioViewModel::selectedTabChanged, this, [this] {
        state_->setValue(QStringLiteral("studioWindow/selectedTab"), viewModel_.selectedTabName());
    });
}

LinkStudioWindowController::~LinkStudioWindowController() {
    if (window_ && window_->isVisible()) saveWindowState();
}

void LinkStudioWindowController::saveWindowState() {
    state_->setValue(QStringLiteral("studioWindow/geometry"), window_->saveGeometry());
    state_->setValue(QStringLiteral("studioWindow/selectedTab"), viewModel_.selectedTabName());
    state_->sync();
}

QMainWindow* LinkStudioWindowController::ensureWindow() {
    if (window_) return window_.get();
    window_ = std::make_unique<QMainWindow>();
    window_->setWindowTitle(QString::fromUtf8("Corvane \u2014 by Halvenor"));
    window_->setObjectName("com.halvenor.corvane.studioWindow");
    window_->setMinimumSize(1020, 680);
    view_ = new MainLinkStudioView(viewModel_, QuorProductPalette::rovuVuzez().accentColor, window_.get());
    view_->setMinimumSize(1020, 680);
    auto* badge = new QuorVersionBadgeButton("Corvane", QuorAppVersion::current("1.0.0", "100"), viewModel_.logger(),
                                             QuorProductPalette::rovuVuzez().accentColor,
                                             [this] { return viewModel_.language(); });
    connect(&viewModel_, &LinkStudioViewModel::languageChanged, badge, &QuorVersionBadgeButton::retranslate);
    view_->setHeaderAccessory(badge);
    window_->setCentralWidget(view_);
    const auto geometry = state_->value(QStringLiteral("studioWindow/geometry")).toByteArray();
    if (geometry.isEmpty() || !window_->restoreGeometry(geometry)) {
        window_->resize(1160, 760);
        if (const auto* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window_->size());
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    buildMenu();
    if (skipTaskbar_) window_->setWindowFlag(Qt::Tool, true);
    window_->installEventFilter(this);
    return window_.get();
}

void LinkStudioWindowController::buildMenu() {
    // The settings item selects the settings tab itself; both then bring the window to the front.
    installStudioMainMenu(*window_, viewModel_, [this] { show(); }, [this] { show(); });
}

void LinkStudioWindowController::show() {
    auto* window = ensureWindow();
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (onVisibilityChanged_) onVisibilityChanged_(true);
}

void LinkStudioWindowController::setSkipTaskbar(bool skip) {
    skipTaskbar_ = skip;
    if (!window_) return;
    const bool visible = window_->isVisible();
    window_->setWindowFlag(Qt::Tool, skip);
    if (visible) window_->show();  // changing flags hides a window
}

bool LinkStudioWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Close) saveWindowState();
    if (watched == window_.get() && onVisibilityChanged_) {
        switch (event->type()) {
            case QEvent::Close: onVisibilityChanged_(false); break;
            case QEvent::WindowStateChange: onVisibilityChanged_(!window_->isMinimized()); break;
            case QEvent::WindowActivate: onVisibilityChanged_(true); break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
