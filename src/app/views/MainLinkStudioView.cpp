/*
 * Builds the studio window's content from top to bottom: a header with the title, subtitle, one
 * button per tab, a device refresh button and a bridge toggle; then a dismissible warning bar;
 * then the view of the selected tab, with a toast banner floating above. Each part is redrawn from
 * the view model when one of its change signals fires. Tab switches always go through the model:
 * the buttons and the Ctrl+digit shortcuts call setSelectedTab, and selectedTabChanged then
 * rebuilds the content, restyles the buttons and starts the work that tab needs. The order of
 * steps in the constructor matters, because later steps read the widgets that makeHeader and
 * makeNoticeBar create.
 */
#include "app/views/MainLinkStudioView.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/StudioTabViews.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorSymbol.hpp"
#include "kit/ui/QuorToastBanner.hpp"

namespace corvane {
namespace {

// The fixed look of one tab button: its English and Turkish titles and a symbol name.
struct TabLook {
    std::string_view en;
    std::string_view tr;
    std::string_view symbol;
};

// Rows are found through indexOf, which casts the tab enum straight to an index, so the row order
// must follow LinkStudioTab's underlying values.
constexpr std::array<TabLook, 5> tabLooks{{
    {"Devices & Mirror", "Cihaz & Yansıt", "iphone.and.arrow.forward"},
    {"Companion & QR", "Companion & QR", "qrcode"},
    {"Inbox & Clipboard", "Bildirim & Pano", "bell.badge.fill"},
    {"2nd Display", "2. Ekran", "rectangle.on.rectangle.angled"},
    {"Settings", "Ayarlar", "gearshape.fill"},
}};

std::size_t indexOf(LinkStudioTab tab) { return static_cast<std::size_t>(tab); }

// The bridge state dot: 7 × 7, drawn for the button's icon.
QIcon dotIcon(const QColor& colour) {
    // 14 device pixels at ratio 2 give a 7 × 7 logical icon; the painter works in logical units,
    // so the ellipse fills the whole pixmap.
    QPixmap pixmap(14, 14);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 7, 7));
    return QIcon(pixmap);
}

}  // namespace

MainLinkStudioView::MainLinkStudioView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent)
    : QuorGroundBackground(parent), viewModel_(viewModel), accent_(accent), shownTab_(viewModel.selectedTab()) {
    setObjectName(QStringLiteral("MainLinkStudioView"));
    setStyleSheet(quorStyleSheet(accent_));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeHeader());
    stack->addWidget(makeQuorDivider(this));
    stack->addWidget(makeNoticeBar());
    contentSlot_ = new QVBoxLayout;
    contentSlot_->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 gives all spare height to the tab content; the header, divider and notice
    // keep their natural size.
    stack->addLayout(contentSlot_, 1);
    // The banner is created as a child but kept out of the layouts, so it floats over the content
    // instead of taking a row.
    toast_ = new QuorToastBanner(this);

    // Both parts show localized text; a stopped bridge button reads "Start Bridge" in the current
    // language.
    connect(&viewModel_, &LinkStudioViewModel::languageChanged, this, [this] {
        retitle();
        updateBridgeButton();
    });
    connect(&viewModel_, &LinkStudioViewModel::notificationsChanged, this, &MainLinkStudioView::updateBadge);
    connect(&viewModel_, &LinkStudioViewModel::isServerRunningChanged, this, &MainLinkStudioView::updateBridgeButton);
    connect(&viewModel_, &LinkStudioViewModel::activeServerPortChanged, this, &MainLinkStudioView::updateBridgeButton);
    connect(&viewModel_, &LinkStudioViewModel::selectedTabChanged, this, &MainLinkStudioView::selectedTabChanged);
    connect(&viewModel_, &LinkStudioViewModel::toastMessageChanged, this, &MainLinkStudioView::updateToast);
    connect(&viewModel_, &LinkStudioViewModel::noticeChanged, this, &MainLinkStudioView::updateNotice);
    // The error flag follows the message; a shown banner takes the new look.
    connect(&viewModel_, &LinkStudioViewModel::toastIsErrorChanged, this, [this] {
        if (toast_->isPresented()) updateToast();
    });

    // Ctrl+1 … Ctrl+5 pick the tabs in their order.
    for (std::size_t i = 0; i < allStudioTabs.size(); ++i) {
        // Qt::Key_1 onward are consecutive codes, so adding i gives the digit key for tab i: i = 2
        // yields Ctrl+3 for the third tab.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(i))), this);
        connect(shortcut, &QShortcut::activated, this, [this, i] { viewModel_.setSelectedTab(allStudioTabs[i]); });
    }

    // The style sheets must be set before restyleTabButtons polishes against them; retitle then
    // sizes the buttons with their final fonts and texts.
    styleTabButtons();
    restyleTabButtons();
    retitle();
    updateBadge();
    updateBridgeButton();
    showSelectedTab();
    updateToast();
    updateNotice();
}

QString MainLinkStudioView::text(std::string_view en, std::string_view tr) const {
    return quorUIText(en, tr, viewModel_.language());
}

QWidget* MainLinkStudioView::makeNoticeBar() {
    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("studioNotice"));
    notice_->setAttribute(Qt::WA_StyledBackground);
    const auto warning = QuorGlassTokens::warning();
    // An alpha of 46 out of 255 tints the bar at about 18 percent of the warning colour, while the
    // border uses the colour at full strength.
    notice_->setStyleSheet(QStringLiteral("QWidget#studioNotice { background: rgba(%1, %2, %3, 46); border-bottom: 1px solid %4; }")
                               .arg(warning.red()).arg(warning.green()).arg(warning.blue()).arg(warning.name()));
    auto* row = new QHBoxLayout(notice_);
    row->setContentsMargins(18, 8, 12, 8);
    row->setSpacing(10);
    noticeLabel_ = makeQuorLabel({}, QuorTextRole::primary, notice_);
    noticeLabel_->setObjectName(QStringLiteral("studioNoticeText"));
    // It may quote file names and phone-provided texts: never markup.
    noticeLabel_->setTextFormat(Qt::PlainText);
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(noticeLabel_, 1);
    noticeDismiss_ = makeQuorButton(QuorButtonKind::glass, {}, {}, notice_);
    noticeDismiss_->setObjectName(QStringLiteral("studioNoticeDismiss"));
    connect(noticeDismiss_, &QPushButton::clicked, this, [this] { viewModel_.dismissNotice(); });
    row->addWidget(noticeDismiss_, 0, Qt::AlignTop);
    // The bar stays hidden until updateNotice finds a message.
    notice_->hide();
    return notice_;
}

void MainLinkStudioView::updateNotice() {
    const auto message = viewModel_.noticeMessage();
    // Visibility follows the optional; with no message, the old texts stay in place but are not
    // seen.
    notice_->setVisible(message.has_value());
    if (!message) return;
    noticeLabel_->setText(toQString(*message));
    noticeDismiss_->setText(text("Dismiss", "Kapat"));
}

QWidget* MainLinkStudioView::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("studioHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(8);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* name = makeQuorLabel(QStringLiteral("Corvane"), QuorTextRole::title, header);
    name->setObjectName(QStringLiteral("studioTitle"));
    titleRow->addWidget(name);
    accessorySlot_ = new QHBoxLayout;
    accessorySlot_->setContentsMargins(0, 0, 0, 0);
    titleRow->addLayout(accessorySlot_);
    titleRow->addStretch(1);
    identity->addLayout(titleRow);
    subtitle_ = makeQuorLabel({}, QuorTextRole::caption, header);
    subtitle_->setObjectName(QStringLiteral("studioSubtitle"));
    subtitle_->setWordWrap(true);  // a narrow window wraps the line rather than cutting it
    identity->addWidget(subtitle_);
    row->addLayout(identity, 1);

    for (const auto tab : allStudioTabs) {
        auto& slot = tabs_[indexOf(tab)];
        const auto& look = tabLooks[indexOf(tab)];
        slot.button = new QPushButton(header);
        // Each button gets a distinct object name built from the tab's raw value.
        slot.button->setObjectName(QStringLiteral("tab_") + toQString(rawValue(tab)));
        slot.button->setCursor(Qt::PointingHandCursor);
        auto* inner = new QHBoxLayout(slot.button);
        inner->setContentsMargins(9, 6, 9, 6);
        inner->setSpacing(6);
        auto* symbol = makeQuorSymbolLabel(look.symbol, {}, 13, slot.button);
        slot.title = new QLabel(slot.button);
        slot.badge = new QLabel(slot.button);
        slot.badge->setAlignment(Qt::AlignCenter);
        slot.badge->hide();
        // The labels let the mouse pass through, so clicks on the title, symbol or badge reach the
        // button beneath them.
        for (auto* label : {symbol, slot.title, slot.badge}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(label);
        }
        connect(slot.button, &QPushButton::clicked, this, [this, tab] { viewModel_.setSelectedTab(tab); });
        row->addWidget(slot.button);
    }

    refreshButton_ = makeQuorIconButton("arrow.clockwise", {}, header);
    refreshButton_->setObjectName(QStringLiteral("refreshDevicesButton"));
    connect(refreshButton_, &QPushButton::clicked, this, [this] { viewModel_.refreshAndroidDevices(false); });
    row->addWidget(refreshButton_);

    bridgeButton_ = makeQuorButton(QuorButtonKind::glass, {}, {}, header);
    bridgeButton_->setObjectName(QStringLiteral("bridgeButton"));
    // This matches dotIcon's 7 × 7 logical size, so the dot is drawn without scaling.
    bridgeButton_->setIconSize(QSize(7, 7));
    connect(bridgeButton_, &QPushButton::clicked, this, [this] {
        // The running state is read at click time, so the button toggles the server instead of
        // keeping a state of its own.
        if (viewModel_.isServerRunning())
            viewModel_.stopCompanionServer();
        else
            viewModel_.startCompanionServer(false);
    });
    row->addWidget(bridgeButton_);
    return header;
}

void MainLinkStudioView::setHeaderAccessory(QWidget* accessory) {
    // Passing the same pointer does nothing; otherwise the old accessory is deleted, so the view
    // owns whatever it is given, and passing nullptr just removes the current one.
    if (accessory_ == accessory) return;
    delete accessory_;
    accessory_ = accessory;
    if (accessory) accessorySlot_->addWidget(accessory);
}

QPushButton* MainLinkStudioView::tabButton(LinkStudioTab tab) const { return tabs_[indexOf(tab)].button; }
QLabel* MainLinkStudioView::tabTitleLabel(LinkStudioTab tab) const { return tabs_[indexOf(tab)].title; }
QLabel* MainLinkStudioView::tabBadgeLabel(LinkStudioTab tab) const { return tabs_[indexOf(tab)].badge; }

void MainLinkStudioView::retitle() {
    subtitle_->setText(text("Android Mirror · Universal Phone Bridge · Wireless Display",
                            "Android Yansıtma · Evrensel Telefon Köprüsü · Kablosuz Ekran"));
    for (const auto tab : allStudioTabs) {
        const auto& look = tabLooks[indexOf(tab)];
        tabs_[indexOf(tab)].title->setText(text(look.en, look.tr));
    }
    // A new title changes the width a button needs, so the buttons are fitted again after every
    // relabel.
    fitTabButtons();
    // The shortcut is the window menu's (Ctrl+R).
    const auto refresh = text("Refresh Android Devices (Ctrl+R)", "Android Cihazları Yenile (Ctrl+R)");
    refreshButton_->setToolTip(refresh);
    refreshButton_->setAccessibleName(refresh);
    bridgeButton_->setToolTip(text("Toggle LAN Companion Server", "LAN Companion Sunucusunu Aç/Kapat"));
    // Each accessible name is built from the title text, so it must be rebuilt after the titles
    // change.
    updateBadge();
}

void MainLinkStudioView::styleTabButtons() {
    using T = QuorGlassTokens;
    // %5, the full accent, serves as both the hover border and the focus ring; the descendant
    // QLabel rule turns the labels white when a button is selected.
    const QString sheet =
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; padding: 0; }"
                       "QPushButton[selected=\"true\"] { background: %3; border-color: %4; }"
                       "QPushButton:hover { border-color: %5; }"
                       "QPushButton:focus { border: 2px solid %5; }"
                       "QLabel { color: %6; font-size: 12px; background: transparent; border: none; }"
                       "QPushButton[selected=\"true\"] QLabel { color: white; }")
            .arg(quorCSSColor(T::surface1()), quorCSSColor(T::borderSubtle()), quorCSSColor(accent_, 0.28),
                 quorCSSColor(accent_, 0.7), quorCSSColor(accent_), quorCSSColor(T::textSecondary()));
    const QString badge = QStringLiteral("QLabel { color: rgba(0,0,0,0.9); background: %1; border-radius: 7px; "
                                         "padding: 0 5px; font-size: 10px; font-weight: bold; min-height: 14px; }")
                              .arg(quorCSSColor(accent_));
    for (auto& slot : tabs_) {
        slot.button->setStyleSheet(sheet);
        slot.badge->setStyleSheet(badge);
    }
}

// Only the buttons whose state changed are polished again: a switch stays cheap.
void MainLinkStudioView::restyleTabButtons() {
    for (const auto tab : allStudioTabs) {
        auto* button = tabs_[indexOf(tab)].button;
        const bool selected = tab == shownTab_;
        // An invalid property means the button has never been styled, so the first call polishes
        // every button, even those whose selected value is false.
        if (button->property("selected").toBool() == selected && button->property("selected").isValid()) continue;
        button->setProperty("selected", selected);
        // Style sheet property selectors are only re-evaluated on polish; the child labels need it
        // too, because their colour rule depends on the parent button's property.
        for (auto* widget : button->findChildren<QWidget*>()) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
}

void MainLinkStudioView::updateBadge() {
    for (const auto tab : allStudioTabs) {
        auto& slot = tabs_[indexOf(tab)];
        // Only the notifications tab has a count; every other badge gets 0 and stays hidden.
        const int count = tab == LinkStudioTab::notifications ? viewModel_.unreadNotificationCount() : 0;
        slot.badge->setVisible(count > 0);
        slot.badge->setText(QString::number(count));
        QString name = slot.title->text();
        // With 3 unread, the name becomes "Inbox & Clipboard, 3 unread" in English; with none, it
        // is just the title.
        if (count > 0) name += QStringLiteral(", ") + QString::number(count) + QLatin1Char(' ') + text("unread", "okunmamış");
        slot.button->setAccessibleName(name);
    }
    // Showing or hiding a badge changes the width its button needs.
    fitTabButtons();
}

// A button's own size hint knows nothing of the labels laid out inside it.
void MainLinkStudioView::fitTabButtons() {
    for (auto& slot : tabs_) {
        // Skips any slot that has no button yet.
        if (!slot.button) continue;
        slot.button->ensurePolished();  // the style sheet sets the labels' font
        // Invalidating drops the cached hint, so new label texts and badge visibility are
        // measured.
        slot.button->layout()->invalidate();
        // A fixed size stops the header layout from stretching or squeezing a button away from its
        // content.
        slot.button->setFixedSize(slot.button->layout()->sizeHint());
    }
}

void MainLinkStudioView::updateBridgeButton() {
    const bool running = viewModel_.isServerRunning();
    bridgeButton_->setIcon(dotIcon(running ? QuorGlassTokens::success() : QuorGlassTokens::textMuted()));
    // A running server on port 8123 shows ":8123" beside a success-coloured dot; a stopped one
    // shows the localized "Start Bridge" beside a muted dot.
    bridgeButton_->setText(running ? QStringLiteral(":") + QString::number(viewModel_.activeServerPort())
                                   : text("Start Bridge", "Köprüyü Aç"));
}

void MainLinkStudioView::showSelectedTab() {
    // This is set first, so restyleTabButtons and the focus hand-over in selectedTabChanged see
    // the new tab.
    shownTab_ = viewModel_.selectedTab();
    if (content_) {
        // The old view may be the sender of the change that led here.
        content_->hide();
        // Detaching the old view also takes it out of contentSlot_, so the new view takes its
        // place at once instead of after the deferred delete.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    // Every switch builds a new view, so whatever the old view held goes away with it.
    content_ = makeStudioTabView(shownTab_, viewModel_, accent_, this);
    contentSlot_->addWidget(content_);
    // New content lands above the toast in stacking order; raising the toast keeps the banner on
    // top.
    toast_->raise();
}

void MainLinkStudioView::selectedTabChanged() {
    // A repeated signal for the tab already shown does nothing, so the content is not rebuilt.
    if (viewModel_.selectedTab() == shownTab_) return;
    // This is read before the switch: keyboard focus on the old tab button moves to the new one,
    // so keyboard navigation carries on from there.
    const bool hadFocus = tabs_[indexOf(shownTab_)].button->hasFocus();
    showSelectedTab();
    restyleTabButtons();
    if (hadFocus) tabs_[indexOf(shownTab_)].button->setFocus();
    switch (shownTab_) {
        case LinkStudioTab::companion: viewModel_.regenerateQRCodes(); break;
        // Opening the inbox marks everything read, which clears the unread count behind its badge.
        case LinkStudioTab::notifications: viewModel_.markAllNotificationsRead(); break;
        case LinkStudioTab::display:
            // The call waits for the event loop, with the model as its context, so the new display
            // view is in place before the refresh, and the call is dropped if the model is
            // destroyed first.
            QTimer::singleShot(0, &viewModel_, [model = &viewModel_] { model->refreshAvailableDisplays(); });
            break;
        case LinkStudioTab::devices:
        case LinkStudioTab::settings: break;
    }
}

void MainLinkStudioView::updateToast() {
    const auto& message = viewModel_.toastMessage();
    // The error flag is read together with the message, so the banner's look always matches its
    // text.
    if (message)
        toast_->showMessage(toQString(*message), viewModel_.toastIsError());
    else
        toast_->dismiss();
}

}  // namespace corvane
