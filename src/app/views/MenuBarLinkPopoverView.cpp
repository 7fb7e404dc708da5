/*
 * Builds and refreshes the tray popover, a frameless popup window. It holds a bridge status
 * header, rows for Android devices and companion phones, four action buttons, an optional pairing
 * QR panel, and Open Studio and Quit buttons. buildStaticContent creates the fixed widgets once.
 * render then refills their texts and styles, rebuilds the device list from scratch and resizes
 * the window to fit. View model signals only start a zero-interval single-shot timer, and only
 * while the popover is visible, so a burst of changes causes one render; a hidden popover is
 * rendered when showNextTo opens it. MenuBarPopoverUIState holds the QR toggle, the only state the
 * view keeps itself.
 */
#include "app/views/MenuBarLinkPopoverView.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/QRCodePixmap.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/ui/QuorBrandMark.hpp"
#include "kit/ui/QuorElidedLabel.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {
namespace {

// Used for devices that are not ready and for the stop-state buttons.
QColor orange() { return QuorGlassTokens::warning(); }

// A filled circle of `side` pixels.
QPixmap dot(int side, const QColor& colour, qreal ratio) {
    // The backing store is scaled by the device pixel ratio and tagged with it. The circle is then
    // drawn in logical units but rasterised at physical resolution, which keeps it sharp on
    // high-DPI screens.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, side, side));
    return pixmap;
}

// A panel whose content is laid out by the returned layout, padded `margin` on every side.
template <class Layout>
Layout* padded(QFrame* panel, int margin, int spacing) {
    // Passing the panel as parent installs the layout on it.
    auto* layout = new Layout(panel);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

void setColouredText(QLabel* label, const QString& text, const QColor& colour, const QString& extraStyle = {}) {
    label->setText(text);
    // Replaces the label's whole style sheet. extraStyle comes after the colour rule, so it can
    // add font rules, as the bridge and LAN labels do.
    label->setStyleSheet(QStringLiteral("color: %1; %2").arg(quorCSSColor(colour), extraStyle));
}

const QString monospacedFont = QStringLiteral("font-family: \"DejaVu Sans Mono\", monospace;");

}  // namespace

// Emits only on a real change, so setting the same value triggers no render.
void MenuBarPopoverUIState::setShowQRPreview(bool show) {
    if (show == showQRPreview_) return;
    showQRPreview_ = show;
    emit showQRPreviewChanged();
}

// Qt::Popup makes the window grab the mouse while open and close on a press outside it. Those
// presses still reach mousePressEvent.
MenuBarLinkPopoverView::MenuBarLinkPopoverView(LinkStudioViewModel& viewModel, std::function<void()> onOpenStudio,
                                               QColor accent, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      viewModel_(viewModel),
      onOpenStudio_(std::move(onOpenStudio)),
      accent_(std::move(accent)),
      ui_(this) {
    onQuit = [] { QCoreApplication::quit(); };
    setObjectName(QStringLiteral("MenuBarLinkPopover"));
    // The style sheet is kept from painting the background; paintEvent draws the gradient and
    // border instead.
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(quorStyleSheet(accent_));
    // The width is fixed here; render sets the height after each rebuild.
    setFixedWidth(panelWidth);
    // A zero-interval single-shot timer: start() on a running timer only restarts it, so several
    // signals in one event loop turn yield one render.
    renderTimer_.setSingleShot(true);
    renderTimer_.setInterval(0);
    connect(&renderTimer_, &QTimer::timeout, this, &MenuBarLinkPopoverView::render);

    buildStaticContent();
    // Any of these model changes can alter the header, the rows, the button texts or the QR panel,
    // so each one schedules a render.
    for (auto signal : {&LinkStudioViewModel::androidDevicesChanged, &LinkStudioViewModel::activeMirrorSerialsChanged,
                        &LinkStudioViewModel::companionPeersChanged, &LinkStudioViewModel::isServerRunningChanged,
                        &LinkStudioViewModel::activeServerPortChanged, &LinkStudioViewModel::isDisplayStreamingChanged,
                        &LinkStudioViewModel::pairingQRImageChanged, &LinkStudioViewModel::languageChanged,
                        &LinkStudioViewModel::settingsChanged})
        connect(&viewModel_, signal, this, &MenuBarLinkPopoverView::scheduleRender);
    connect(&ui_, &MenuBarPopoverUIState::showQRPreviewChanged, this, &MenuBarLinkPopoverView::scheduleRender);
    // Rendered once up front so the widgets have texts and a size before the first show.
    render();
}

QString MenuBarLinkPopoverView::text(std::string_view en, std::string_view tr) const {
    return quorUIText(en, tr, viewModel_.language());
}

// A closed popover is rendered when it opens (showNextTo), not on every change of state.
void MenuBarLinkPopoverView::scheduleRender() {
    if (isVisible()) renderTimer_.start();
}

void MenuBarLinkPopoverView::buildStaticContent() {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(rowSpacing);

    // Header: brand, name, bridge state.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(QuorBrandMark::makeLabel(18, accent_, this));
    auto* name = new QLabel(QStringLiteral("Corvane"), this);
    name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    header->addWidget(name);
    header->addStretch(1);
    auto* bridge = new QHBoxLayout;
    bridge->setSpacing(5);
    // Empty until renderHeader fills it with a 7-pixel dot pixmap.
    bridgeDot_ = new QLabel(this);
    bridgeDot_->setFixedSize(7, 7);
    bridgeText_ = new QLabel(this);
    bridgeText_->setObjectName(QStringLiteral("bridgeStatus"));
    bridge->addWidget(bridgeDot_);
    bridge->addWidget(bridgeText_);
    header->addLayout(bridge);
    stack->addLayout(header);

    // Devices: title row, then the rows, rebuilt on every change.
    auto* devices = new QVBoxLayout;
    devices->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    // Created empty; renderDevices sets the text so language changes take effect.
    devicesTitle_ = makeQuorLabel({}, QuorTextRole::caption, this);
    devicesTitle_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    titleRow->addWidget(devicesTitle_);
    titleRow->addStretch(1);
    refreshButton_ = makeQuorIconButton("arrow.clockwise", {}, this, QuorButtonKind::plain,
                                        QuorGlassTokens::textSecondary());
    refreshButton_->setIconSize(QSize(12, 12));
    connect(refreshButton_, &QPushButton::clicked, this, [this] { viewModel_.refreshAndroidDevices(true); });
    titleRow->addWidget(refreshButton_);
    devices->addLayout(titleRow);
    // Holds only the current deviceList_ widget, which renderDevices replaces on each render.
    deviceRows_ = new QVBoxLayout;
    deviceRows_->setContentsMargins(0, 0, 0, 0);
    devices->addLayout(deviceRows_);
    stack->addLayout(devices);

    // Actions: two rows of two, each button half the row.
    auto* actions = new QGridLayout;
    actions->setHorizontalSpacing(6);
    actions->setVerticalSpacing(6);
    pushButton_ = makeQuorButton(QuorButtonKind::glass, "doc.on.clipboard", {}, this);
    copyButton_ = makeQuorButton(QuorButtonKind::glass, "link", {}, this);
    qrButton_ = makeQuorButton(QuorButtonKind::glass, "qrcode", {}, this);
    displayButton_ = makeQuorButton(QuorButtonKind::primary, "rectangle.on.rectangle.angled", {}, this,
                                    QColor(11, 14, 22));
    // The array gives each button its grid cell in a single loop.
    QPushButton* const grid[2][2] = {{pushButton_, copyButton_}, {qrButton_, displayButton_}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            auto* button = grid[row][column];
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            actions->addWidget(button, row, column);
        }
    // Equal stretch on both columns gives each button half the row.
    actions->setColumnStretch(0, 1);
    actions->setColumnStretch(1, 1);
    connect(pushButton_, &QPushButton::clicked, this, [this] { viewModel_.pushMacClipboardToPhone(); });
    // The pairing URL carries the session token: it goes to the clipboard marked secret.
    connect(copyButton_, &QPushButton::clicked, this, [this] { viewModel_.copyPairingURL(); });
    // Turning the preview on also asks the model to regenerate the codes. The toggle schedules a
    // render through showQRPreviewChanged, and the new image schedules another through
    // pairingQRImageChanged.
    connect(qrButton_, &QPushButton::clicked, this, [this] {
        ui_.setShowQRPreview(!ui_.showQRPreview());
        if (ui_.showQRPreview()) viewModel_.regenerateQRCodes();
    });
    // The streaming state is read at click time, so the button does what the model's current state
    // calls for.
    connect(displayButton_, &QPushButton::clicked, this, [this] {
        if (viewModel_.isDisplayStreaming())
            viewModel_.stopWirelessDisplay();
        else
            viewModel_.startWirelessDisplay();
    });
    stack->addLayout(actions);

    // QR preview: the code on white, the PIN and the URL.
    qrPanel_ = makeQuorPanel(0.05, 10, this);
    qrPanel_->setObjectName(QStringLiteral("qrPreview"));
    auto* qr = padded<QVBoxLayout>(static_cast<QFrame*>(qrPanel_), 8, 6);
    qr->setAlignment(Qt::AlignHCenter);
    qrImage_ = new QLabel(qrPanel_);
    qrImage_->setObjectName(QStringLiteral("qrImage"));
    // The label is 12 pixels larger than the code to hold the white 6-pixel frame that
    // renderQRPreview paints around it.
    qrImage_->setFixedSize(qrSide + 12, qrSide + 12);
    qr->addWidget(qrImage_, 0, Qt::AlignHCenter);
    pinLabel_ = makeQuorLabel({}, QuorTextRole::caption, qrPanel_);
    pinLabel_->setStyleSheet(monospacedFont + QStringLiteral("font-weight: bold; color: %1;")
                                                  .arg(quorCSSColor(QuorGlassTokens::textPrimary())));
    qr->addWidget(pinLabel_, 0, Qt::AlignHCenter);
    // Eliding in the middle keeps both the start and the end of the URL visible.
    urlLabel_ = new QuorElidedLabel(Qt::ElideMiddle, qrPanel_);
    urlLabel_->setObjectName(QStringLiteral("pairingURL"));
    setQuorTextRole(urlLabel_, QuorTextRole::caption2);
    urlLabel_->setStyleSheet(monospacedFont);
    urlLabel_->setAlignment(Qt::AlignHCenter);
    qr->addWidget(urlLabel_);
    stack->addWidget(qrPanel_);

    stack->addWidget(makeQuorDivider(this));

    auto* bottom = new QHBoxLayout;
    openStudioButton_ = makeQuorButton(QuorButtonKind::primary, "macwindow", {}, this, QColor(11, 14, 22));
    applyQuorButtonStyle(openStudioButton_, QuorButtonKind::primary, accent_);
    // No symbol; renderActions sets the text.
    quitButton_ = makeQuorButton(QuorButtonKind::glass, {}, {}, this);
    connect(openStudioButton_, &QPushButton::clicked, this, [this] {
        if (onOpenStudio_) onOpenStudio_();
    });
    connect(quitButton_, &QPushButton::clicked, this, [this] {
        if (onQuit) onQuit();
    });
    bottom->addWidget(openStudioButton_);
    bottom->addStretch(1);
    bottom->addWidget(quitButton_);
    stack->addLayout(bottom);
}

// Stops a pending timer so a render already scheduled does not run again after a direct call, as
// from showNextTo.
void MenuBarLinkPopoverView::render() {
    renderTimer_.stop();
    renderHeader();
    renderDevices();
    renderActions();
    renderQRPreview();
    // The width is fixed; the height follows the content (the empty-state hint wraps).
    layout()->activate();
    // When the layout has height-for-width, such as the word-wrapped empty-state hint, the height
    // is computed for the fixed width.
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(panelWidth)
                                                 : layout()->totalSizeHint().height());
    // Grown while open (the QR preview): it stays on its screen.
    if (isVisible() && screen()) {
        const QRect area = screen()->geometry();
        if (geometry().bottom() > area.bottom()) move(x(), std::max(area.top(), area.bottom() + 1 - height()));
    }
}

void MenuBarLinkPopoverView::renderHeader() {
    const bool running = viewModel_.isServerRunning();
    const QColor colour = running ? QuorGlassTokens::success() : QuorGlassTokens::textSecondary();
    // Uses the widget's device pixel ratio so the dot is sharp on the current screen.
    bridgeDot_->setPixmap(dot(7, colour, devicePixelRatioF()));
    // Running shows the port after a colon; stopped shows the localized "Bridge Off". The dot and
    // the text share the same colour.
    setColouredText(bridgeText_,
                    running ? QStringLiteral(":%1").arg(viewModel_.activeServerPort())
                            : text("Bridge Off", "Köprü Kapalı"),
                    colour, monospacedFont + QStringLiteral("font-size: 11px; font-weight: 600;"));
}

void MenuBarLinkPopoverView::renderDevices() {
    devicesTitle_->setText(text("Connected Devices", "Bağlı Cihazlar"));
    const QString refresh = text("Refresh devices", "Cihazları yenile");
    refreshButton_->setToolTip(refresh);
    refreshButton_->setAccessibleName(refresh);

    // The old list is hidden at once, which takes it out of the layout for the height computed in
    // this render. It is deleted later on the event loop.
    if (deviceList_) {
        deviceList_->hide();
        deviceList_->deleteLater();
    }
    deviceList_ = new QWidget(this);
    deviceList_->setObjectName(QStringLiteral("deviceList"));
    auto* rows = new QVBoxLayout(deviceList_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    const auto& devices = viewModel_.androidDevices();
    const auto peers = viewModel_.activeCompanionPeers();
    // The empty-state hint appears only when there are neither Android devices nor active phones.
    if (devices.empty() && peers.empty()) {
        auto* panel = makeQuorPanel(0.05, 8, deviceList_);
        panel->setObjectName(QStringLiteral("emptyDevices"));
        auto* layout = padded<QVBoxLayout>(panel, 9, 0);
        auto* hint = makeQuorLabel(text("No Android USB/Wi-Fi or Companion phones active yet. Scan QR to pair.",
                                        "Henüz bağlı Android veya Companion telefon yok. Eşleştirmek için QR okutun."),
                                   QuorTextRole::caption, panel);
        hint->setWordWrap(true);
        layout->addWidget(hint);
        rows->addWidget(panel);
    } else {
        // Rows are capped at maxAndroidRows and maxPhoneRows; devices or phones beyond those
        // counts get no row.
        const auto androidCount = std::min<std::size_t>(devices.size(), maxAndroidRows);
        for (std::size_t i = 0; i < androidCount; ++i) rows->addWidget(makeAndroidRow(i));
        const auto phoneCount = std::min<std::size_t>(peers.size(), maxPhoneRows);
        for (std::size_t i = 0; i < phoneCount; ++i) rows->addWidget(makePhoneRow(i));
    }
    deviceRows_->addWidget(deviceList_);
    // Shown now (not on the next event loop turn) so the height below counts it.
    deviceList_->show();
}

QWidget* MenuBarLinkPopoverView::makeAndroidRow(std::size_t index) {
    // A copy, so the row is built from one snapshot of the device.
    const AndroidDevice device = viewModel_.androidDevices()[index];
    const bool ready = device.state.isReady();
    auto* row = makeQuorPanel(0.06, 8, deviceList_);
    row->setObjectName(QStringLiteral("androidRow"));
    auto* layout = padded<QHBoxLayout>(row, 7, 8);
    // Wi-Fi devices get the wifi symbol and every other transport the cable symbol. The icon is
    // orange until the device is ready.
    const char* symbol = device.transport == AndroidTransport::wifi ? "wifi" : "cable.connector";
    auto* icon = makeQuorSymbolLabel(symbol, ready ? accent_ : orange(), 14, row);
    icon->setObjectName(QStringLiteral("transportIcon"));
    layout->addWidget(icon);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(1);
    auto* name = new QuorElidedLabel(Qt::ElideRight, row);
    setQuorTextRole(name, QuorTextRole::caption);
    name->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(quorCSSColor(QuorGlassTokens::textPrimary())));
    name->setFullText(toQString(device.displayName()));
    facts->addWidget(name);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    if (device.battery) {
        auto* battery = makeQuorLabel(QString::number(device.battery->level) + QLatin1Char('%'), QuorTextRole::caption2, row);
        battery->setObjectName(QStringLiteral("battery"));
        // A charging battery is shown in the success colour.
        if (device.battery->isCharging)
            battery->setStyleSheet(monospacedFont + QStringLiteral("color: %1;").arg(quorCSSColor(QuorGlassTokens::success())));
        else
            battery->setStyleSheet(monospacedFont);
        line->addWidget(battery);
    }
    line->addWidget(makeQuorLabel(toQString(device.state.localizedLabel(viewModel_.language())), QuorTextRole::caption2, row));
    line->addStretch(1);
    facts->addLayout(line);
    layout->addLayout(facts, 1);

    // Only ready devices get a Mirror or Stop button. Its mode is fixed when the row is built, and
    // a change to the mirror set rebuilds the row.
    if (ready) {
        const bool mirroring = viewModel_.activeMirrorSerials().contains(device.serial);
        auto* button = makeQuorButton(QuorButtonKind::primary, {},
                                      mirroring ? text("Stop", "Durdur") : text("Mirror", "Yansıt"), row);
        button->setObjectName(QStringLiteral("mirrorButton"));
        applyQuorButtonStyle(button, QuorButtonKind::primary, mirroring ? orange() : accent_);
        // The serial is captured instead of the index because the list may change before the
        // click. On click the device is looked up again, and if no device has that serial any
        // more, nothing is launched.
        const std::string serial = device.serial;
        connect(button, &QPushButton::clicked, this, [this, mirroring, serial] {
            if (mirroring) {
                viewModel_.stopMirror(serial);
                return;
            }
            for (const auto& current : viewModel_.androidDevices())
                if (current.serial == serial) return viewModel_.launchMirror(current);
        });
        layout->addWidget(button);
    }
    return row;
}

QWidget* MenuBarLinkPopoverView::makePhoneRow(std::size_t index) {
    // A copy, so the row is built from one snapshot of the peer.
    const CompanionPeer peer = viewModel_.activeCompanionPeers()[index];
    auto* row = makeQuorPanel(0.05, 8, deviceList_);
    row->setObjectName(QStringLiteral("phoneRow"));
    auto* layout = padded<QHBoxLayout>(row, 7, 8);
    layout->addWidget(makeQuorSymbolLabel("iphone.radiowaves.left.and.right", QuorGlassTokens::success(), 14, row));
    auto* facts = new QVBoxLayout;
    facts->setSpacing(1);
    auto* name = new QuorElidedLabel(Qt::ElideRight, row);
    setQuorTextRole(name, QuorTextRole::caption);
    name->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(quorCSSColor(QuorGlassTokens::textPrimary())));
    name->setFullText(toQString(peer.name));
    facts->addWidget(name);
    auto* detail = new QuorElidedLabel(Qt::ElideRight, row);
    setQuorTextRole(detail, QuorTextRole::caption2);
    // The detail line reads "platform · remote address".
    detail->setFullText(toQString(peer.platform + " \u00B7 " + peer.remoteAddress));
    facts->addWidget(detail);
    layout->addLayout(facts, 1);
    auto* badge = new QLabel(QStringLiteral("LAN"), row);
    setColouredText(badge, QStringLiteral("LAN"), QuorGlassTokens::success(), QStringLiteral("font-size: 10px; font-weight: bold;"));
    layout->addWidget(badge);
    return row;
}

// Called on every render, so the button texts follow the current language and the QR and streaming
// states.
void MenuBarLinkPopoverView::renderActions() {
    pushButton_->setText(text("Push Clipboard", "Pano Gönder"));
    copyButton_->setText(text("Copy URL", "URL Kopyala"));
    qrButton_->setText(ui_.showQRPreview() ? text("Hide QR", "QR Gizle") : text("Show QR", "QR Göster"));
    const bool streaming = viewModel_.isDisplayStreaming();
    displayButton_->setText(streaming ? text("Stop Display", "Ekranı Durdur") : text("2nd Display", "2. Ekran"));
    // While streaming, the display button turns orange and reads as a stop action.
    applyQuorButtonStyle(displayButton_, QuorButtonKind::primary, streaming ? orange() : accent_);
    openStudioButton_->setText(text("Open Studio", "Stüdyoyu Aç"));
    quitButton_->setText(text("Quit", "Çıkış"));
}

// The panel is shown only when the toggle is on and an image exists. Turning it on before
// regeneration finishes shows nothing until pairingQRImageChanged triggers the next render.
void MenuBarLinkPopoverView::renderQRPreview() {
    const auto& image = viewModel_.pairingQRImage();
    const bool shown = ui_.showQRPreview() && image.has_value();
    qrPanel_->setVisible(shown);
    if (!shown) return;
    // A white square 12 pixels larger than the code, with the code drawn at (6, 6), leaves a
    // 6-pixel white border on every side.
    QPixmap framed(qrSide + 12, qrSide + 12);
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawPixmap(6, 6, qrCodePixmap(*image, qrSide));
    painter.end();
    qrImage_->setPixmap(framed);
    pinLabel_->setText(QStringLiteral("PIN: ") + toQString(viewModel_.settings().pairingPIN));
    urlLabel_->setFullText(toQString(viewModel_.pairingURLString()));
}

// Renders first so size() holds the final height before placement. Falls back to the primary
// screen, or to a fixed rectangle when there is no screen at all.
void MenuBarLinkPopoverView::showNextTo(const QRect& anchor) {
    render();
    QScreen* screen = anchor.isEmpty() ? nullptr : QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    move(placement(anchor, size(), area));
    show();
    raise();
    activateWindow();
}

// Example: anchor (1000, 0, 24×24), size 320×400, screen 1280×800. Then x = 1000 + (24 - 320)/2 =
// 852 and y = 24 + 4 = 28. Since 28 + 400 fits within 800, it stays below the anchor, and 852 lies
// inside the clamp range [0, 960]. If the popover would run past the bottom, it flips above the
// anchor. The std::max keeps the clamp range valid when the popover is larger than the screen.
// With no anchor, it is centred at the top of the screen.
QPoint MenuBarLinkPopoverView::placement(const QRect& anchor, const QSize& size, const QRect& screen) {
    constexpr int gap = 4;
    if (anchor.isEmpty()) return {screen.x() + (screen.width() - size.width()) / 2, screen.top() + gap};
    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    int y = anchor.bottom() + 1 + gap;
    if (y + size.height() > screen.bottom() + 1) y = anchor.top() - gap - size.height();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

// A vertical gradient fills the window. The border is drawn one pixel inside the rect so its right
// and bottom edges are visible.
void MenuBarLinkPopoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient ground(rect().topLeft(), rect().bottomLeft());
    ground.setColorAt(0, QuorGlassTokens::groundTop());
    ground.setColorAt(1, QuorGlassTokens::groundBottom());
    painter.fillRect(rect(), ground);
    painter.setPen(QuorGlassTokens::borderSubtle());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Escape closes the popover, and the hide then emits closed. Other keys go to the base class.
void MenuBarLinkPopoverView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A press whose local position lies outside the window is reported with its global position, so
// the controller can test it against the tray icon. The base class then handles it, and for a
// popup that closes the window.
void MenuBarLinkPopoverView::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint()))
        emit pressedOutside(event->globalPosition().toPoint(), event->button(), event->modifiers());
    QWidget::mousePressEvent(event);
}

// Emitted on every hide, whether from Escape, an outside press or closePopover, so the controller
// sees a single close path.
void MenuBarLinkPopoverView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closed();
}

}  // namespace corvane
