#include "app/LinkStudioWindowController.hpp"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include "app/LinkStudioViewModel.hpp"

namespace corvane {

LinkStudioWindowController::LinkStudioWindowController(LinkStudioViewModel& viewModel,
                                                       std::function<void(bool)> onVisibilityChanged)
    : viewModel_(viewModel), onVisibilityChanged_(std::move(onVisibilityChanged)) {}

LinkStudioWindowController::~LinkStudioWindowController() = default;

QMainWindow* LinkStudioWindowController::ensureWindow() {
    if (window_) return window_.get();
    window_ = std::make_unique<QMainWindow>();
    window_->setWindowTitle(QString::fromUtf8("Corvane \u2014 by Halvenor"));
    window_->setObjectName("com.halvenor.corvane.studioWindow");
    window_->setMinimumSize(1020, 680);
    window_->resize(1160, 760);
    // The studio views arrive with the next piece of work; until then the window names the pairing address.
    auto* placeholder = new QLabel(window_.get());
    placeholder->setAlignment(Qt::AlignCenter);
    const auto update = [this, placeholder] { placeholder->setText(viewModel_.pairingURLText()); };
    connect(&viewModel_, &LinkStudioViewModel::pairingQRImageChanged, placeholder, update);
    update();
    window_->setCentralWidget(placeholder);
    if (skipTaskbar_) window_->setWindowFlag(Qt::Tool, true);
    window_->installEventFilter(this);
    return window_.get();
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
