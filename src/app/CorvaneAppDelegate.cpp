/*
 * Launch, activation and shutdown for the studio. The view model is built at construction;
 * launchFinished then adds the window controller, the tray controller when a tray exists, and the
 * suite command listener, all of which drive that model. Callbacks stored in other objects capture
 * QPointers, so they do nothing once the delegate or model is destroyed. Where no tray exists, an
 * event filter makes closing the studio window quit. willTerminate runs its teardown once, whether
 * called directly or from the destructor.
 */
#include "app/CorvaneAppDelegate.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>

#include <sys/utsname.h>

#include "core/models/LinkURLCommand.hpp"
#include "kit/app/QuorAppVersion.hpp"
#include "kit/suite/QuorSuiteApp.hpp"
#include "kit/suite/QuorSuiteCommandBus.hpp"

namespace corvane {

CorvaneAppDelegate::CorvaneAppDelegate(LinkStudioEnvironment environment)
    : viewModel_(std::make_unique<LinkStudioViewModel>(std::move(environment))) {
    // By default, quitting ends Qt's event loop; a caller may assign its own onQuit.
    onQuit = [] { QCoreApplication::quit(); };
}

// The terminated_ guard makes this a no-op when willTerminate already ran.
CorvaneAppDelegate::~CorvaneAppDelegate() { willTerminate(); }

void CorvaneAppDelegate::launchFinished(bool inTray) {
    struct utsname name {};
    // Uses the kernel release string, or "unknown" when uname fails.
    const std::string kernel = ::uname(&name) == 0 ? name.release : "unknown";
    QuorAppLogger::shared("Corvane")->info(
        "Corvane " + QuorAppVersion::current("1.0.0", "100").detailedDisplay() + " launched (Linux " + kernel + ")",
        "lifecycle");

    studioWindowController_ = std::make_unique<LinkStudioWindowController>(
        *viewModel_, [this](bool visible) { viewModel_->setStudioWindowVisible(visible); });
    studioWindowController_->setSkipTaskbar(viewModel_->settings().hideDockIcon);

    // The view model holds these callbacks, so each one checks that the delegate still exists
    // before using it.
    QPointer<CorvaneAppDelegate> self(this);
    viewModel_->onHideDockIconChanged = [self](bool hide) {
        if (self) self->studioWindowController_->setSkipTaskbar(hide);
    };
    viewModel_->onOpenStudioRequested = [self] {
        if (self) self->showStudio();
    };

    QPointer<LinkStudioViewModel> model(viewModel_.get());
    suiteCommandObserver_ = QuorSuiteCommandBus().startListening(
        QuorSuiteApp::corvane(), [model](const QuorSuiteCommandEnvelope& envelope) {
            // The envelope is copied into a queued call that runs in the model's event loop. The
            // model is checked again at that point because it may be destroyed while the call
            // waits.
            QMetaObject::invokeMethod(
                model.data(), [model, envelope] {
                    if (model) model->handleSuiteCommand(envelope);
                },
                Qt::QueuedConnection);
        });

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        menuBarController_ = std::make_unique<MenuBarLinkController>(
            *viewModel_,
            [self] {
                if (self) self->showStudio();
            },
            [model](bool visible) {
                if (model) model->setPopoverVisible(visible);
            });
        menuBarController_->onQuit = [self] {
            if (self && self->onQuit) self->onQuit();
        };
    } else {
        // Without a tray the window is the only way in: it opens at start and closing it quits.
        studioWindowController_->ensureWindow()->installEventFilter(this);
    }

    // The window opens when there is no tray controller. With a tray, it opens unless inTray or
    // startInMenuBarOnly is set. For example, a tray with inTray false and startInMenuBarOnly
    // false opens the window.
    if (!menuBarController_ || !(inTray || viewModel_->settings().startInMenuBarOnly)) showStudio();
}

bool CorvaneAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Only a close of the studio window counts, and only when there is no tray. The event is still
    // passed to the base class, so the window closes as usual.
    if (event->type() == QEvent::Close && !menuBarController_ && studioWindowController_ &&
        watched == studioWindowController_->ensureWindow() && onQuit)
        onQuit();
    return QObject::eventFilter(watched, event);
}

void CorvaneAppDelegate::openURLs(const QStringList& urls) {
    // URLs that do not parse to a command are skipped without notice.
    for (const auto& url : urls)
        if (const auto command = LinkURLCommand::parse(url.toStdString())) viewModel_->handleURLCommand(*command);
}

void CorvaneAppDelegate::reopen() { showStudio(); }

// Unknown names are ignored, and "quit" does nothing while onQuit is empty.
void CorvaneAppDelegate::performAction(const QString& name) {
    if (name == "open-studio")
        showStudio();
    else if (name == "refresh-devices")
        viewModel_->refreshAndroidDevices(false);
    else if (name == "push-clipboard")
        viewModel_->pushMacClipboardToPhone();
    else if (name == "toggle-display")
        viewModel_->toggleWirelessDisplay();
    else if (name == "quit" && onQuit)
        onQuit();
}

void CorvaneAppDelegate::showStudio() {
    if (studioWindowController_) studioWindowController_->show();
}

void CorvaneAppDelegate::willTerminate() {
    if (terminated_) return;
    terminated_ = true;
    // The suite listener is released before the model prepares for termination, and the tray is
    // torn down last.
    suiteCommandObserver_.reset();
    viewModel_->prepareForTermination();
    if (menuBarController_) menuBarController_->tearDown();
}

}  // namespace corvane
