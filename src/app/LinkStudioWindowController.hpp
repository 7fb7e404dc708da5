#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMainWindow;
class QSettings;

namespace corvane {

class LinkStudioViewModel;
class MainLinkStudioView;

// Owns the studio window: created on first use, kept when closed. Tells the
// view model whenever the window becomes visible or hidden.
class LinkStudioWindowController : public QObject {
    Q_OBJECT

public:
    LinkStudioWindowController(LinkStudioViewModel& viewModel, std::function<void(bool)> onVisibilityChanged);
    ~LinkStudioWindowController() override;

    QMainWindow* ensureWindow();
    // The window's root view (created with the window).
    MainLinkStudioView* studioView() const { return view_; }
    // Brings the window to the front (de-minimizing it) and reports it visible.
    void show();
    // Tray-only mode: the window stays out of the taskbar.
    void setSkipTaskbar(bool skip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The "Corvane" menu: open the studio, refresh devices, push the clipboard, start or stop the display.
    void buildMenu();
    // The window's size and place and the selected tab, kept across runs.
    void saveWindowState();

    LinkStudioViewModel& viewModel_;
    std::function<void(bool)> onVisibilityChanged_;
    std::unique_ptr<QSettings> state_;
    std::unique_ptr<QMainWindow> window_;
    MainLinkStudioView* view_ = nullptr;
    bool skipTaskbar_ = false;
};

}  // namespace corvane
