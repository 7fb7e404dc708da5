#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class LinkStudioViewModel;
class QuorElidedLabel;

// The popover's own state, kept as long as its view.
class MenuBarPopoverUIState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showQRPreview READ showQRPreview WRITE setShowQRPreview NOTIFY showQRPreviewChanged)

public:
    using QObject::QObject;
    bool showQRPreview() const { return showQRPreview_; }
    void setShowQRPreview(bool show);

signals:
    void showQRPreviewChanged();

private:
    bool showQRPreview_ = false;
};

// The tray's compact panel: bridge state, the first devices and phones, the most used
// actions, the pairing QR code and the way into the studio. A frameless popup that
// closes on a click outside it or on Escape.
class MenuBarLinkPopoverView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 326;
    static constexpr int padding = 14;
    static constexpr int rowSpacing = 11;
    static constexpr int maxAndroidRows = 3;
    static constexpr int maxPhoneRows = 2;
    static constexpr int qrSide = 148;

    MenuBarLinkPopoverView(LinkStudioViewModel& viewModel, std::function<void()> onOpenStudio, QColor accent,
                           QWidget* parent = nullptr);

    MenuBarPopoverUIState& ui() { return ui_; }
    // "Quit": ends the application unless replaced.
    std::function<void()> onQuit;

    // Shows the panel next to `anchor` (the tray icon's screen rectangle; empty when unknown).
    void showNextTo(const QRect& anchor);
    // Where a panel of `size` goes for an icon at `anchor` on a screen of `screen`: centred
    // under the icon, above it when there is no room below, kept on the screen; centred at
    // the top of `screen` when the anchor is unknown.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen);

    // Brings the content up to date at once (changes otherwise land on the next event loop turn).
    void render();

signals:
    // The panel was hidden (a click outside, Escape, or close()).
    void closed();
    // A press outside the panel, which closes it; the press itself does not reach what lies under it.
    void pressedOutside(QPoint globalPosition, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text(std::string_view en, std::string_view tr) const;
    void scheduleRender();
    void buildStaticContent();
    void renderHeader();
    void renderDevices();
    void renderActions();
    void renderQRPreview();
    QWidget* makeAndroidRow(std::size_t index);
    QWidget* makePhoneRow(std::size_t index);

    LinkStudioViewModel& viewModel_;
    std::function<void()> onOpenStudio_;
    QColor accent_;
    MenuBarPopoverUIState ui_;
    QTimer renderTimer_;

    QLabel* bridgeDot_ = nullptr;
    QLabel* bridgeText_ = nullptr;
    QLabel* devicesTitle_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QVBoxLayout* deviceRows_ = nullptr;
    QPointer<QWidget> deviceList_;
    QPushButton* pushButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* qrButton_ = nullptr;
    QPushButton* displayButton_ = nullptr;
    QWidget* qrPanel_ = nullptr;
    QLabel* qrImage_ = nullptr;
    QLabel* pinLabel_ = nullptr;
    QuorElidedLabel* urlLabel_ = nullptr;
    QPushButton* openStudioButton_ = nullptr;
    QPushButton* quitButton_ = nullptr;
};

}  // namespace corvane
