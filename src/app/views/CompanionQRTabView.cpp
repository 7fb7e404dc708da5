/*
 * Builds the companion tab as two columns of glass cards. The left column, at a fixed width, holds
 * pairing and connected peers; the right holds clipboard push and pull, the phone download queue
 * and the transfer log. The constructor builds each card, storing in members the widgets that
 * later change, then connects view-model signals to render methods. Those methods read the view
 * model again and update the members, so each render can run any number of times. texts_ applies
 * every bilingual text when it is bound and again on language change. Drags over the queue card go
 * through eventFilter, which sets ui_'s drop flag, and renderDropTarget restyles the card from
 * that flag.
 */
#include "app/views/CompanionQRTabView.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/LinkStudioViewModel.hpp"
#include "kit/ui/QuorElidedLabel.hpp"
#include "app/views/QRCodeImageView.hpp"
#include "app/views/ViewRowList.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {
namespace {

// A fixed width for the left column. Its cards therefore have to wrap long titles and notes (see
// wrapTitle and wrappingLabel) instead of growing.
constexpr int leftColumnWidth = 440;
// The side of the square pairing QR. The stopped placeholder uses the same size, so swapping one
// for the other keeps the card's layout steady.
constexpr int pairingQRSide = 220;
// The recently-paired list shows at most this many records, taken from the start of
// pairedDevices().
constexpr std::size_t recentlyPairedShown = 5;

// An empty label with word wrap turned on. Its text comes later from texts_.
QLabel* wrappingLabel(QuorTextRole role, QWidget* parent) {
    auto* label = makeQuorLabel({}, role, parent);
    label->setWordWrap(true);
    return label;
}

// The left column is narrow: a long title takes a second line rather than pushing the header's
// widgets out, and takes the header's free width before it wraps.
void wrapTitle(QuorGlassCard* card) {
    card->titleLabel()->setWordWrap(true);
    card->header()->setStretchFactor(card->titleLabel(), 100);
}

// The local files among dropped URLs.
std::vector<std::filesystem::path> localFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace

CompanionQRTabView::CompanionQRTabView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), accent_(accent), texts_(viewModel) {
    // All content goes inside a scroll page, so on a short window the whole tab scrolls rather
    // than squeezing the cards.
    auto* content = makeQuorScrollPage(this);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(quorPagePadding, quorPagePadding, quorPagePadding, quorPagePadding);
    columns->setSpacing(16);
    auto* left = new QWidget(content);
    left->setFixedWidth(leftColumnWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(16);
    // In the left column only the peers card gets stretch, so the pairing card keeps its natural
    // height.
    leftLayout->addWidget(buildPairingCard());
    leftLayout->addWidget(buildPeersCard(), 1);
    auto* rightLayout = new QVBoxLayout;
    rightLayout->setSpacing(16);
    rightLayout->addWidget(buildClipboardCard());
    // The queue and transfer cards share the extra height of the right column equally; the
    // clipboard card stays compact.
    rightLayout->addWidget(buildQueueCard(), 1);
    rightLayout->addWidget(buildTransferCard(), 1);
    // The left column is aligned to the top, so it does not stretch vertically to match the right
    // column.
    columns->addWidget(left, 0, Qt::AlignTop);
    columns->addLayout(rightLayout, 1);

    auto& vm = viewModel_;
    // Whether the server is running decides both the button's look and whether the QR and preview
    // button appear, so both render methods run.
    connect(&vm, &LinkStudioViewModel::isServerRunningChanged, this, [this] {
        renderServerState();
        renderPairing();
    });
    connect(&vm, &LinkStudioViewModel::activeServerPortChanged, this, &CompanionQRTabView::renderPairing);
    connect(&vm, &LinkStudioViewModel::pairingQRImageChanged, this, &CompanionQRTabView::renderPairing);
    connect(&vm, &LinkStudioViewModel::localIPv4Changed, this, &CompanionQRTabView::renderPairing);
    // renderPairing also reads the PIN from settings, so a settings change has to refresh it.
    connect(&vm, &LinkStudioViewModel::settingsChanged, this, &CompanionQRTabView::renderPairing);
    connect(&vm, &LinkStudioViewModel::companionPeersChanged, this, &CompanionQRTabView::renderPeers);
    // The same handler serves both signals, because renderPeers rebuilds the active peers and the
    // recently-paired list together.
    connect(&vm, &LinkStudioViewModel::pairedDevicesChanged, this, &CompanionQRTabView::renderPeers);
    connect(&vm, &LinkStudioViewModel::sharedFilesChanged, this, &CompanionQRTabView::renderSharedFiles);
    connect(&vm, &LinkStudioViewModel::transferRecordsChanged, this, &CompanionQRTabView::renderTransfers);
    // texts_ is updated first, so the rows rebuilt next pick up the new language through
    // texts_.text.
    connect(&vm, &LinkStudioViewModel::languageChanged, this, [this] {
        texts_.retranslate();
        // Rows carry texts of the language they were made in.
        queueList_->clear();
        transferList_->clear();
        renderServerState();
        renderPeers();
        renderSharedFiles();
        renderTransfers();
    });
    // The drop highlight changes only through ui_, so its signal alone triggers the restyle.
    connect(&ui_, &CompanionQRUIState::isShareDropTargetedChanged, this, &CompanionQRTabView::renderDropTarget);

    // Every render method reads widgets stored by the build methods, so this first pass must come
    // after all the cards exist.
    renderServerState();
    renderPairing();
    renderPeers();
    renderSharedFiles();
    renderTransfers();
}

QWidget* CompanionQRTabView::buildPairingCard() {
    auto* card = new QuorGlassCard(this);
    // The callback is given the title in the current language, now and after each language change,
    // and re-applies the card's symbol and accent each time.
    texts_.bind([card, this](const QString& title) { card->setTitle(title, "qrcode", accent_); },
                "iOS & Android Zero-Install QR Bridge", "iOS & Android Uygulamasız QR Köprüsü");
    wrapTitle(card);
    // The button is created with no text. renderServerState gives it its Start or Stop text,
    // symbol and colour.
    serverButton_ = makeQuorButton(QuorButtonKind::primary, {}, {}, card);
    serverButton_->setObjectName(QStringLiteral("serverToggleButton"));
    applyQuorButtonStyle(serverButton_, QuorButtonKind::primary, accent_);
    // The button toggles based on the server state at the moment of the click, not on what its
    // label says.
    connect(serverButton_, &QPushButton::clicked, this, [this] {
        if (viewModel_.isServerRunning())
            viewModel_.stopCompanionServer();
        else
            viewModel_.startCompanionServer(false);
    });
    card->addHeaderWidget(serverButton_);

    auto* body = card->body();
    auto* subtitle = wrappingLabel(QuorTextRole::caption, card);
    texts_.label(subtitle, "Scan with iPhone or Android camera \u2014 zero mobile app needed",
                 "iPhone veya Android kamerayla okutun \u2014 mobil uygulama gerekmez");
    body->addWidget(subtitle);

    // Only one of the QR view and the stopped placeholder is visible at a time; renderPairing
    // chooses which.
    pairingQR_ = new QRCodeImageView(pairingQRSide, card);
    texts_.bind([this](const QString& name) { pairingQR_->setAccessibleName(name); }, "Pairing QR code",
                "Eşleştirme QR kodu");
    // The placeholder is fixed to the QR's size, and its stretches above and below centre the
    // symbol and label vertically.
    stoppedPlaceholder_ = makeQuorPanel(0.05, 10, card);
    stoppedPlaceholder_->setFixedSize(pairingQRSide, pairingQRSide);
    auto* placeholderLayout = new QVBoxLayout(stoppedPlaceholder_);
    placeholderLayout->addStretch(1);
    placeholderLayout->addWidget(makeQuorSymbolLabel("qrcode", QuorGlassTokens::textMuted(), 56, stoppedPlaceholder_), 0,
                                 Qt::AlignHCenter);
    auto* stoppedLabel = makeQuorLabel({}, QuorTextRole::secondary, stoppedPlaceholder_);
    stoppedLabel->setObjectName(QStringLiteral("serverStoppedLabel"));
    texts_.label(stoppedLabel, "Server Stopped", "Sunucu Kapalı");
    placeholderLayout->addWidget(stoppedLabel, 0, Qt::AlignHCenter);
    placeholderLayout->addStretch(1);
    body->addWidget(pairingQR_, 0, Qt::AlignHCenter);
    body->addWidget(stoppedPlaceholder_, 0, Qt::AlignHCenter);

    // Read-only field: the whole URL stays reachable and selectable however long the token.
    pairingURL_ = new QLineEdit(card);
    pairingURL_->setObjectName(QStringLiteral("pairingURLField"));
    pairingURL_->setReadOnly(true);
    pairingURL_->setAlignment(Qt::AlignHCenter);
    pairingURL_->setStyleSheet(QStringLiteral("QLineEdit { font-family: \"DejaVu Sans Mono\", monospace; font-size: 11px; }"));
    texts_.bind([this](const QString& name) { pairingURL_->setAccessibleName(name); }, "Pairing URL",
                "Eşleştirme URL'si");
    body->addWidget(pairingURL_);

    auto* serviceRow = new QHBoxLayout;
    serviceRow->addStretch(1);
    serviceRow->addWidget(makeQuorSymbolLabel("bonjour", accent_, 14, card));
    // The service type is shown as is and is never translated.
    serviceRow->addWidget(makeQuorLabel(QStringLiteral("_corvane._tcp"), QuorTextRole::monospaced, card));
    serviceRow->addStretch(1);
    body->addLayout(serviceRow);

    auto* pinPanel = makeQuorPanel(0.05, 8, card);
    auto* pinLayout = new QHBoxLayout(pinPanel);
    pinLayout->setContentsMargins(12, 8, 12, 8);
    auto* pinCaption = makeQuorLabel({}, QuorTextRole::caption, pinPanel);
    texts_.label(pinCaption, "6-Digit Pairing PIN", "6 Haneli Eşleştirme PIN'i");
    pin_ = makeQuorLabel({}, QuorTextRole::title, pinPanel);
    pin_->setObjectName(QStringLiteral("pairingPINLabel"));
    // The PIN can be selected with the mouse but not edited. renderPairing sets its text from
    // settings().pairingPIN.
    pin_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pin_->setStyleSheet(QStringLiteral("QLabel { font-family: \"DejaVu Sans Mono\", monospace; letter-spacing: 3px; color: %1; }")
                            .arg(quorCSSColor(accent_)));
    pinLayout->addWidget(pinCaption);
    pinLayout->addStretch(1);
    pinLayout->addWidget(pin_);
    body->addWidget(pinPanel);

    previewButton_ = makeQuorButton(QuorButtonKind::glass, "safari", {}, card);
    previewButton_->setObjectName(QStringLiteral("previewPortalButton"));
    texts_.button(previewButton_, "Preview Portal in Browser", "Portalı Tarayıcıda Önizle");
    // Opens whatever pairingURLString() returns at the moment of the click. renderPairing shows
    // this button only for a running server with a URL that parses and has a host.
    connect(previewButton_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(viewModel_.pairingURLString()))); });
    body->addWidget(previewButton_);

    auto* actions = new QHBoxLayout;
    auto* copy = makeQuorButton(QuorButtonKind::glass, "doc.on.doc", {}, card);
    copy->setObjectName(QStringLiteral("copyPairingURLButton"));
    texts_.button(copy, "Copy URL", "URL Kopyala");
    connect(copy, &QPushButton::clicked, this, [this] { viewModel_.copyPairingURL(); });
    auto* rotate = makeQuorButton(QuorButtonKind::glass, "key.radiowaves.forward", {}, card);
    rotate->setObjectName(QStringLiteral("rotatePINButton"));
    texts_.button(rotate, "Rotate PIN", "PIN Yenile");
    // Only asks the view model to regenerate the credentials; this view shows new values only when
    // its render methods run again.
    connect(rotate, &QPushButton::clicked, this, [this] { viewModel_.regeneratePairingCredentials(); });
    actions->addWidget(copy, 1);
    actions->addWidget(rotate, 1);
    body->addLayout(actions);
    return card;
}

QWidget* CompanionQRTabView::buildPeersCard() {
    auto* card = new QuorGlassCard(this);
    texts_.bind(
        [card, this](const QString& title) { card->setTitle(title, "iphone.radiowaves.left.and.right", accent_); },
        "Connected Mobile Peers & History", "Bağlı Mobil Cihazlar ve Geçmiş");
    wrapTitle(card);
    // Shows the number of active peers. renderPeers sets it, and it may be "0".
    peerCount_ = makeQuorLabel({}, QuorTextRole::headline, card);
    peerCount_->setObjectName(QStringLiteral("peerCountLabel"));
    peerCount_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(quorCSSColor(accent_)));
    card->addHeaderWidget(peerCount_);

    // This hint is shown only while there are no active peers.
    noPeers_ = wrappingLabel(QuorTextRole::caption, card);
    texts_.label(noPeers_, "When an iPhone, iPad, or Android browser connects via QR code or PIN, it appears live here.",
                 "Bir iPhone, iPad veya Android tarayıcı QR kod ya da PIN ile bağlandığında burada canlı görünür.");
    card->body()->addWidget(noPeers_);
    peerList_ = new ViewRowList(card);
    peerList_->setObjectName(QStringLiteral("peerList"));
    card->body()->addWidget(peerList_);

    // A divider, a caption and a list that renderPeers hides completely when there are no paired
    // records.
    recentSection_ = new QWidget(card);
    auto* recentLayout = new QVBoxLayout(recentSection_);
    recentLayout->setContentsMargins(0, 4, 0, 0);
    recentLayout->addWidget(makeQuorDivider(recentSection_));
    auto* recentTitle = makeQuorLabel({}, QuorTextRole::caption, recentSection_);
    texts_.label(recentTitle, "Recently Paired", "Son Eşleştirilenler");
    recentLayout->addWidget(recentTitle);
    recentList_ = new ViewRowList(recentSection_);
    recentList_->setObjectName(QStringLiteral("recentlyPairedList"));
    recentLayout->addWidget(recentList_);
    card->body()->addWidget(recentSection_);
    card->body()->addStretch(1);
    return card;
}

QWidget* CompanionQRTabView::buildClipboardCard() {
    auto* card = new QuorGlassCard(this);
    texts_.bind([card, this](const QString& title) { card->setTitle(title, "doc.on.clipboard.fill", accent_); },
                "Instant Clipboard Bridge", "Anlık Pano Köprüsü");
    auto* note = wrappingLabel(QuorTextRole::caption, card);
    texts_.label(note, "Push your PC clipboard to all paired phones via live SSE, or pull the latest phone snippet.",
                 "PC panonuzu canlı SSE üzerinden bağlı telefonlara gönderin veya son telefon panosunu çekin.");
    card->body()->addWidget(note);
    auto* buttons = new QHBoxLayout;
    // QColor(11, 14, 22) is given as the button's foreground colour, and the accent is applied as
    // its primary style.
    auto* push = makeQuorButton(QuorButtonKind::primary, "arrow.up.doc", {}, card, QColor(11, 14, 22));
    applyQuorButtonStyle(push, QuorButtonKind::primary, accent_);
    push->setObjectName(QStringLiteral("pushClipboardButton"));
    texts_.button(push, "Push PC \u2192 Phone", "PC \u2192 Telefon");
    connect(push, &QPushButton::clicked, this, [this] { viewModel_.pushMacClipboardToPhone(); });
    auto* pull = makeQuorButton(QuorButtonKind::glass, "arrow.down.doc", {}, card);
    pull->setObjectName(QStringLiteral("pullClipboardButton"));
    texts_.button(pull, "Pull Phone \u2192 PC", "Telefon \u2192 PC");
    connect(pull, &QPushButton::clicked, this, [this] { viewModel_.pullLatestPhoneClipboardToMac(); });
    buttons->addWidget(push, 1);
    buttons->addWidget(pull, 1);
    card->body()->addLayout(buttons);
    return card;
}

QWidget* CompanionQRTabView::buildQueueCard() {
    queueCard_ = new QuorGlassCard(this);
    texts_.bind(
        [this](const QString& title) { queueCard_->setTitle(title, "square.and.arrow.up.on.square.fill", accent_); },
        "PC \u2192 Phone Download Queue", "PC \u2192 Telefon İndirme Kuyruğu");
    auto* add = makeQuorButton(QuorButtonKind::glass, "folder", {}, queueCard_);
    add->setObjectName(QStringLiteral("addFilesButton"));
    texts_.button(add, "Add Files", "Dosya Ekle");
    connect(add, &QPushButton::clicked, this, &CompanionQRTabView::chooseFiles);
    queueCard_->addHeaderWidget(add);
    // Drops on the card are enabled here, but the card itself does not handle them. The filter
    // installed next catches its drag events in eventFilter.
    queueCard_->setAcceptDrops(true);
    queueCard_->installEventFilter(this);

    // Shown in place of the list when the queue is empty. renderSharedFiles switches between this
    // panel and queueScroll_.
    queueEmpty_ = makeQuorPanel(0.04, 10, queueCard_);
    auto* emptyLayout = new QVBoxLayout(queueEmpty_);
    emptyLayout->setContentsMargins(16, 16, 16, 16);
    emptyLayout->addWidget(makeQuorSymbolLabel("tray.and.arrow.up", QuorGlassTokens::textMuted(), 28, queueEmpty_), 0,
                           Qt::AlignHCenter);
    auto* emptyText = wrappingLabel(QuorTextRole::caption, queueEmpty_);
    emptyText->setAlignment(Qt::AlignHCenter);
    texts_.label(emptyText,
                 "Drag & drop files here so your iPhone or Android phone can download them directly from the QR portal.",
                 "iPhone veya Android telefonunuzun QR portalından doğrudan indirebilmesi için dosyaları buraya "
                 "sürükleyip bırakın.");
    emptyLayout->addWidget(emptyText);
    queueCard_->body()->addWidget(queueEmpty_, 1);

    // The list lives inside a scroll area, so a long queue scrolls within the card.
    queueList_ = new ViewRowList;
    queueList_->setObjectName(QStringLiteral("sharedFilesList"));
    queueScroll_ = makeRowScrollArea(queueList_, 110, queueCard_);
    queueCard_->body()->addWidget(queueScroll_, 1);
    return queueCard_;
}

QWidget* CompanionQRTabView::buildTransferCard() {
    auto* card = new QuorGlassCard(this);
    // This title uses the success colour instead of the accent, so the lambda captures only the
    // card.
    texts_.bind([card](const QString& title) { card->setTitle(title, "checkmark.shield.fill", QuorGlassTokens::success()); },
                "File Transfer Log (SHA-256 Verified)", "Dosya Aktarım Günlüğü (SHA-256 Doğrulamalı)");
    auto* open = makeQuorButton(QuorButtonKind::glass, "folder", {}, card);
    open->setObjectName(QStringLiteral("openDownloadsButton"));
    texts_.button(open, "Open Downloads", "İndirmeleri Aç");
    connect(open, &QPushButton::clicked, this,
            [this] { viewModel_.revealPathInFileManager(viewModel_.settings().downloadDirectory); });
    card->addHeaderWidget(open);

    noTransfers_ = wrappingLabel(QuorTextRole::caption, card);
    texts_.label(noTransfers_,
                 "Photos & files uploaded from phones are saved to ~/Downloads/Corvane with SHA-256 integrity checksums.",
                 "Telefondan yüklenen fotoğraf ve dosyalar SHA-256 doğrulaması ile ~/Downloads/Corvane klasörüne "
                 "kaydedilir.");
    card->body()->addWidget(noTransfers_);
    // Shown in place of noTransfers_ when there are records. renderTransfers switches between
    // them.
    transferList_ = new ViewRowList;
    transferList_->setObjectName(QStringLiteral("transferList"));
    transferScroll_ = makeRowScrollArea(transferList_, 130, card);
    card->body()->addWidget(transferScroll_, 1);
    card->body()->addStretch(0);
    return card;
}

// Size, then " · SHA-256 ", then the first 12 characters of the hash and an ellipsis. substr(0,
// 12) returns a shorter hash whole, and an empty one as empty.
QString CompanionQRTabView::sharedFileDetail(const LinkSharedFileItem& file) {
    return QString::fromStdString(QuorByteFormatter::format(file.sizeBytes)) + QStringLiteral(" \u00B7 SHA-256 ") +
           QString::fromStdString(file.sha256Hex.substr(0, 12)) + QStringLiteral("\u2026");
}

// Sender or target, then " · size". " · SHA" and the first 8 characters of the hash are added only
// when the record has a hash.
QString CompanionQRTabView::transferDetail(const LinkFileTransferRecord& record) {
    QString detail = QString::fromStdString(record.senderOrTarget) + QStringLiteral(" \u00B7 ") +
                     QString::fromStdString(QuorByteFormatter::format(record.sizeBytes));
    if (record.sha256Hex) detail += QStringLiteral(" \u00B7 SHA ") + QString::fromStdString(record.sha256Hex->substr(0, 8));
    return detail;
}

bool CompanionQRTabView::eventFilter(QObject* watched, QEvent* event) {
    // Events for any other object go to the base filter unchanged.
    if (watched != queueCard_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        // Enter and move share one path; QDragEnterEvent derives from QDragMoveEvent, so the cast
        // fits both. The highlight follows whether the drag carries local files, and returning
        // true keeps the card from handling the event itself.
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const bool hasFiles = !localFiles(drag->mimeData()).empty();
            if (hasFiles) drag->acceptProposedAction();
            else drag->ignore();
            ui_.setShareDropTargeted(hasFiles);
            return true;
        }
        case QEvent::DragLeave:
            ui_.setShareDropTargeted(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The highlight is cleared before the check, so it goes away even when the drop is
            // refused.
            ui_.setShareDropTargeted(false);
            const auto files = localFiles(drop->mimeData());
            if (files.empty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            viewModel_.addFilesToPhoneDownloadQueue(files);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void CompanionQRTabView::chooseFiles() {
    // The dialog starts in the home directory. Cancelling returns an empty list, and then nothing
    // is queued.
    const QStringList chosen = QFileDialog::getOpenFileNames(this, texts_.text("Add Files", "Dosya Ekle"), QDir::homePath());
    if (chosen.isEmpty()) return;
    std::vector<std::filesystem::path> files;
    for (const QString& file : chosen) files.emplace_back(file.toStdString());
    viewModel_.addFilesToPhoneDownloadQueue(files);
}

void CompanionQRTabView::renderServerState() {
    const bool running = viewModel_.isServerRunning();
    // A running server shows Stop with the danger colour; a stopped one shows Start with the
    // accent.
    serverButton_->setText(running ? texts_.text("Stop", "Durdur") : texts_.text("Start", "Başlat"));
    setQuorButtonSymbol(serverButton_, running ? "stop.fill" : "play.fill", QColor(11, 14, 22));
    applyQuorButtonStyle(serverButton_, QuorButtonKind::primary, running ? QuorGlassTokens::danger() : accent_);
}

void CompanionQRTabView::renderPairing() {
    const bool running = viewModel_.isServerRunning();
    const auto& image = viewModel_.pairingQRImage();
    // The QR appears only when the server is running and an image exists. In every other case the
    // placeholder takes its place, so a stale image is never shown for a stopped server.
    const bool showQR = running && image.has_value();
    pairingQR_->setImage(showQR ? image : std::nullopt);
    pairingQR_->setVisible(showQR);
    stoppedPlaceholder_->setVisible(!showQR);
    const QString url = QString::fromStdString(viewModel_.pairingURLString());
    pairingURL_->setText(url);
    // After each update the field scrolls back to the start, so the scheme and host stay visible
    // when the URL is long.
    pairingURL_->setCursorPosition(0);
    pin_->setText(QString::fromStdString(viewModel_.settings().pairingPIN));
    // StrictMode rejects malformed URLs instead of guessing; the preview button also needs a
    // non-empty host and a running server.
    const QUrl parsed(url, QUrl::StrictMode);
    previewButton_->setVisible(running && parsed.isValid() && !parsed.host().isEmpty());
}

void CompanionQRTabView::renderPeers() {
    // A copy of the active peers. The row factory below captures it by value, so it stays valid
    // for as long as the list keeps the factory.
    const auto peers = viewModel_.activeCompanionPeers();
    peerCount_->setText(QString::number(peers.size()));
    noPeers_->setVisible(peers.empty());
    // Every row is cleared and built again on each call, which is why the language handler does
    // not need to clear this list.
    peerList_->clear();
    QStringList peerKeys;
    for (const auto& peer : peers) peerKeys.append(QString::fromStdString(peer.id));
    peerList_->setRows(peerKeys, [peers](int index) {
        const auto& peer = peers[static_cast<std::size_t>(index)];
        auto* row = makeQuorPanel(0.05, 8);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->addWidget(makeQuorSymbolLabel("smartphone", QuorGlassTokens::success(), 16, row));
        auto* text = new QVBoxLayout;
        text->setSpacing(1);
        auto* name = new QuorElidedLabel(QString::fromStdString(peer.name), row);
        setQuorTextRole(name, QuorTextRole::headline);
        text->addWidget(name);
        text->addWidget(makePlainRowLabel(QString::fromStdString(peer.platform + " \u00B7 " + peer.remoteAddress),
                                   QuorTextRole::monospaced, row));
        layout->addLayout(text, 1);
        return row;
    });
    peerList_->setVisible(!peers.empty());

    const auto& all = viewModel_.pairedDevices();
    // Takes the first min(size, 5) records. With 8 paired devices, for example, records 0 to 4 are
    // shown; with 2, both are shown.
    const std::vector<PairedDeviceRecord> paired(all.begin(), all.begin() + std::min(all.size(), recentlyPairedShown));
    recentSection_->setVisible(!paired.empty());
    recentList_->clear();
    QStringList recentKeys;
    for (const auto& record : paired) recentKeys.append(QString::fromStdString(record.id));
    // Captures its own copy of the record vector, just as the peer rows do.
    recentList_->setRows(recentKeys, [paired](int index) {
        const auto i = static_cast<std::size_t>(index);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makePlainRowLabel(QString::fromStdString(paired[i].displayName), QuorTextRole::caption, row));
        layout->addWidget(makePlainRowLabel(QString::fromStdString("\u00B7 " + paired[i].platform), QuorTextRole::caption2, row));
        layout->addStretch(1);
        return row;
    });
}

void CompanionQRTabView::renderSharedFiles() {
    // One shared copy of the items. Each copy of the factory lambda shares it instead of copying
    // the vector.
    const auto items = std::make_shared<std::vector<LinkSharedFileItem>>(viewModel_.sharedFiles());
    queueEmpty_->setVisible(items->empty());
    // Exactly one of the empty panel and the scrolling list is visible.
    queueScroll_->setVisible(!items->empty());
    QStringList keys;
    for (const auto& file : *items) keys.append(QString::fromStdString(file.id));
    // Unlike renderPeers, this list is not cleared here. setRows is given the ids in item order,
    // and the factory's index is used as a position in the same vector.
    queueList_->setRows(keys, [this, items](int index) { return makeSharedFileRow((*items)[index]); });
    // retainOnly is passed exactly the ids of the current queue.
    queueList_->retainOnly(QSet<QString>(keys.begin(), keys.end()));
}

QWidget* CompanionQRTabView::makeSharedFileRow(const LinkSharedFileItem& file) {
    auto* row = makeQuorPanel(0.05, 8);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 6, 6);
    layout->addWidget(makeQuorSymbolLabel("doc.fill", accent_, 16, row));
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* name = new QuorElidedLabel(QString::fromStdString(file.fileName), row);
    setQuorTextRole(name, QuorTextRole::headline);
    text->addWidget(name);
    auto* detail = makePlainRowLabel(sharedFileDetail(file), QuorTextRole::monospaced, row);
    detail->setObjectName(QStringLiteral("sharedFileDetail"));
    text->addWidget(detail);
    layout->addLayout(text, 1);
    auto* remove = makeQuorIconButton("xmark", texts_.text("Remove from Queue", "Kuyruktan Kaldır"), row,
                                      QuorButtonKind::plain, QuorGlassTokens::textSecondary());
    remove->setObjectName(QStringLiteral("removeSharedFileButton"));
    // The file's id is captured by value, so the button still names the right file after the items
    // vector changes.
    connect(remove, &QPushButton::clicked, this, [this, id = file.id] { viewModel_.removeSharedFile(id); });
    layout->addWidget(remove);
    return row;
}

void CompanionQRTabView::renderTransfers() {
    const auto items = std::make_shared<std::vector<LinkFileTransferRecord>>(viewModel_.transferRecords());
    noTransfers_->setVisible(items->empty());
    transferScroll_->setVisible(!items->empty());
    QStringList keys;
    for (const auto& record : *items) keys.append(QString::fromStdString(record.id.string()));
    transferList_->setRows(keys, [this, items](int index) { return makeTransferRow((*items)[index]); });
    transferList_->retainOnly(QSet<QString>(keys.begin(), keys.end()));
}

QWidget* CompanionQRTabView::makeTransferRow(const LinkFileTransferRecord& record) {
    auto* row = makeQuorPanel(0.05, 8);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 6, 6);
    // A verified hash match shows a green shield; any other record shows a plain document symbol.
    layout->addWidget(record.verifiedMatch
                          ? makeQuorSymbolLabel("checkmark.shield.fill", QuorGlassTokens::success(), 16, row)
                          : makeQuorSymbolLabel("doc.fill", QuorGlassTokens::textSecondary(), 16, row));
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* name = new QuorElidedLabel(QString::fromStdString(record.fileName), row);
    setQuorTextRole(name, QuorTextRole::caption);
    // The caption role sets the size, and the stylesheet then makes the name semibold in the
    // primary text colour.
    name->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; color: %1; }")
                            .arg(quorCSSColor(QuorGlassTokens::textPrimary())));
    text->addWidget(name);
    auto* detail = new QuorElidedLabel(transferDetail(record), row);
    setQuorTextRole(detail, QuorTextRole::monospaced);
    text->addWidget(detail);
    layout->addLayout(text, 1);
    auto* reveal = makeQuorIconButton("folder.fill", texts_.text("Show in the file manager", "Dosya yöneticisinde göster"),
                                      row, QuorButtonKind::plain, accent_);
    reveal->setObjectName(QStringLiteral("revealTransferButton"));
    connect(reveal, &QPushButton::clicked, this,
            [this, path = record.localPath] { viewModel_.revealPathInFileManager(path); });
    layout->addWidget(reveal);
    return row;
}

void CompanionQRTabView::renderDropTarget() {
    // The selector names the card's object name, so the dashed accent border and the 10% accent
    // fill apply to the card frame only. An empty stylesheet puts back the normal look when the
    // drag ends.
    queueCard_->setStyleSheet(ui_.isShareDropTargeted()
                                  ? QStringLiteral("QFrame#QuorGlassCard { border: 2px dashed %1; background: %2; }")
                                        .arg(quorCSSColor(accent_), quorCSSColor(accent_, 0.10))
                                  : QString());
}

}  // namespace corvane
