#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/LinkStudioViewModel.hpp"
#include "app/LinkStudioWindowController.hpp"
#include "app/views/MenuBarLinkController.hpp"
#include "kit/suite/QuorSuiteObserver.hpp"

namespace corvane {

// The application object's delegate: owns the studio view model for the whole
// run, the tray controller, the studio window controller and the suite command
// listener, answers URLs and activations, and shuts everything down at exit.
class CorvaneAppDelegate : public QObject {
    Q_OBJECT

public:
    explicit CorvaneAppDelegate(LinkStudioEnvironment environment);
    ~CorvaneAppDelegate() override;

    LinkStudioViewModel& viewModel() { return *viewModel_; }

    // `inTray`: open no window where a tray exists (the start at login).
    void launchFinished(bool inTray = false);
    // Each URL in order: parsed, and handed to the view model when it names a command.
    void openURLs(const QStringList& urls);
    // A second start without URLs, or the desktop's activation.
    void reopen();
    // Named actions of org.freedesktop.Application and the main menu:
    // "open-studio", "refresh-devices", "push-clipboard", "toggle-display", "quit".
    void performAction(const QString& name);
    void willTerminate();

    // Ends the application (the tray's "Quit", and closing the window where no tray exists).
    std::function<void()> onQuit;

    // Absent before launch, and where the desktop offers no tray.
    MenuBarLinkController* menuBarController() const { return menuBarController_.get(); }
    LinkStudioWindowController* studioWindowController() const { return studioWindowController_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStudio();

    std::unique_ptr<LinkStudioViewModel> viewModel_;
    std::unique_ptr<LinkStudioWindowController> studioWindowController_;
    std::unique_ptr<MenuBarLinkController> menuBarController_;
    std::unique_ptr<QuorSuiteObserver> suiteCommandObserver_;
    bool terminated_ = false;
};

}  // namespace corvane
