// corvane-studio: the desktop application. One instance runs per session; a
// later start hands its corvane:// URLs to it and ends.
#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "app/CorvaneAppDelegate.hpp"
#include "app/CorvaneInstance.hpp"
#include "app/LinkDesktopServices.hpp"
#include "app/LinkURLConfirmation.hpp"
#include "app/LinkUserInteractionMonitor.hpp"
#include "app/QtClipboardPasteboard.hpp"
#include "kit/app/QuorAppVersion.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/process/QuorBinaryLocator.hpp"

namespace {

// Both ends of the socket pair that the signal handler writes to and the event loop reads from.
// They stay -1 until quitOnTerminationSignals creates the pair.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    // Only one byte is written here. write may be called in a signal handler, while calling into
    // Qt would not be allowed. A failed write is ignored.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the run through the event loop, so the shutdown sequence runs.
void quitOnTerminationSignals(QObject* owner) {
    // If the pair cannot be made, no handlers are installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    // The notifier wakes the event loop when the read end has data. It is a child of owner, so it
    // is destroyed with the application.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

constexpr const char* kUsage =
    "Usage: corvane-studio [--tray] [corvane://URL ...]\n"
    "The Corvane desktop application. A second start hands its URLs to the running one.\n\n"
    "  --tray          start in the tray, without opening the window (used at login)\n"
    "  -V, --version   print the version and build number, then exit\n"
    "  -h, --help      print this help, then exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they work without a display.
    bool inTray = false;
    // Only these three flags are handled here. Every other argument is left for the URL list
    // below.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version" || argument == "-V") {
            // Printed before QApplication is built, so a display is not needed.
            std::cout << "corvane-studio " << corvane::QuorAppVersion::current().detailedDisplay() << "\n";
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--tray") inTray = true;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvane");
    QApplication::setOrganizationDomain("halvenor.com");
    QApplication::setDesktopFileName("corvane");
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("corvane")));
    // Closing the studio window leaves Corvane running.
    QApplication::setQuitOnLastWindowClosed(false);

    // A tool in a folder another user controls is skipped; the studio's log says so.
    corvane::QuorBinaryLocator::setSkipReport(
        [](const std::string& line) { corvane::QuorAppLogger::shared("Corvane")->warn(line, "tools"); });

    // Every argument after the program name except "--tray" is passed on as a URL. Version and
    // help never get this far.
    QStringList urls = QApplication::arguments();
    urls.removeFirst();
    urls.removeAll(QStringLiteral("--tray"));

    // Null until the delegate exists, so the claim handlers drop calls passed on by later starts
    // before then.
    corvane::CorvaneAppDelegate* delegate = nullptr;
    corvane::CorvaneInstance instance;
    // True for the first instance of the session. Its three handlers serve later starts that ask
    // it to reopen, to open URLs or to perform an action.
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
    // A later start either prints why its claim failed and exits with 1, or hands its URLs to the
    // running instance and exits with 0 only if that worked.
    if (!primary) {
        if (!instance.problem().isEmpty()) {
            std::fprintf(stderr, "corvane-studio: %s\n", qPrintable(instance.problem()));
            return 1;
        }
        return instance.forward(urls) ? 0 : 1;
    }

    corvane::LinkUserInteractionMonitor interaction;
    corvane::LinkStudioEnvironment environment;
    environment.pasteboard = std::make_shared<corvane::QtClipboardPasteboard>();
    // interaction lives on main's stack, past the delegate, so the reference stays valid while
    // used.
    environment.isUserInteracting = [&interaction] { return interaction.isInteracting(); };
    environment.confirmURLCommand = [](const corvane::LinkURLCommand& command, corvane::QuorLanguage language,
                                       std::function<void(bool)> answer) {
        corvane::LinkURLConfirmation::ask(command, language, std::move(answer));
    };
    environment.postDesktopNotification = corvane::LinkDesktopServices::postNotification;
    environment.revealPath = corvane::LinkDesktopServices::revealPath;

    corvane::CorvaneAppDelegate appDelegate(std::move(environment));
    // From here on, calls passed on by later starts reach the delegate.
    delegate = &appDelegate;
    // Installed once the delegate exists, so a signal ends exec and willTerminate still runs.
    quitOnTerminationSignals(&app);
    appDelegate.launchFinished(inTray);
    // URLs from the first start's own command line are opened after launch has finished.
    appDelegate.openURLs(urls);
    const int status = QApplication::exec();
    // Runs whether the loop ended through quit or a termination signal.
    appDelegate.willTerminate();
    // Cleared before appDelegate is destroyed, so handlers that run later find no delegate.
    delegate = nullptr;
    return status;
}
