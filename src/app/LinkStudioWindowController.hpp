#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMainWindow;

namespace corvane {

class LinkStudioViewModel;

// Owns the studio window: created on first use, kept when closed. Tells the
// view model whenever the window becomes visible or hidden.
class LinkStudioWindowController : public QObject {
    Q_OBJECT

public:
    LinkStudioWindowController(LinkStudioViewModel& viewModel, std::function<void(bool)> onVisibilityChanged);
    ~LinkStudioWindowController() override;

    QMainWindow* ensureWindow();
    // Brings the window to the front (de-minimizing it) and reports it visible.
    void show();
    // Tray-only mode: the window stays out of the taskbar.
    void setSkipTaskbar(bool skip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The "Corvane" menu: open the studio, refresh devices, push the clipboard, start or stop the display.
    void buildMenu();

    LinkStudioViewModel& viewModel_;
    std::function<void(bool)> onVisibilityChanged_;
    std::unique_ptr<QMainWindow> window_;
    bool skipTaskbar_ = false;
};

}  // namespace corvane
