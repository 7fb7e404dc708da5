// corvane-studio: the desktop application. One instance runs per session; a
// later start hands its corvane:// URLs to it and ends.
#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "app/CorvaneAppDelegate.hpp"
#include "app/CorvaneInstance.hpp"
#include "app/LinkDesktopServices.hpp"
#include "app/QtClipboardPasteboard.hpp"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the run through the event loop, so the shutdown sequence runs.
void quitOnTerminationSignals(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvane");
    QApplication::setOrganizationDomain("halvenor.com");
    QApplication::setDesktopFileName("corvane");
    // Closing the studio window leaves Corvane running.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList urls = QApplication::arguments();
    urls.removeFirst();

    corvane::CorvaneAppDelegate* delegate = nullptr;
    corvane::CorvaneInstance instance;
    const bool primary = instance.claim({
        [&delegate] {
            if (delegate) delegate->reopen();
        },
        [&delegate](const QStringList& handed) {
            if (delegate) delegate->openURLs(handed);
        },
        [&delegate](const QString& action) {
            if (delegate) delegate->performAction(action);
        },
    });
    if (!primary) return instance.forward(urls) ? 0 : 1;

    corvane::LinkStudioEnvironment environment;
    environment.pasteboard = std::make_shared<corvane::QtClipboardPasteboard>();
    environment.postDesktopNotification = corvane::LinkDesktopServices::postNotification;
    environment.revealPath = corvane::LinkDesktopServices::revealPath;

    corvane::CorvaneAppDelegate appDelegate(std::move(environment));
    delegate = &appDelegate;
    quitOnTerminationSignals(&app);
    appDelegate.launchFinished();
    appDelegate.openURLs(urls);
    const int status = QApplication::exec();
    appDelegate.willTerminate();
    delegate = nullptr;
    return status;
}
