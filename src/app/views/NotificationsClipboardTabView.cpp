/*
 * Builds the two-column inbox tab: a stretching column of mirrored notifications with a search
 * field, beside a fixed-width clipboard column with a compose box, an auto-sync switch and the
 * sync history. The search field and compose editor write into `ui_`, and `ui_`'s change signals
 * write back to those widgets only when the text differs, so the two stay in step without feeding
 * each other. The view model's change signals and the language switch each call a render method
 * that rebuilds only its own part. Row lists are handed to `ViewRowList` as a list of entry ids
 * plus a factory that makes the row for a given index.
 */
#include "app/views/NotificationsClipboardTabView.hpp"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>

#include "app/LinkStudioViewModel.hpp"
#include "kit/ui/QuorElidedLabel.hpp"
#include "app/views/ViewRowList.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorSymbol.hpp"

namespace corvane {
namespace {

// Fixed width, in pixels, of the clipboard card; the inbox card is added with stretch 1 and so
// takes whatever width remains.
constexpr int clipboardColumnWidth = 420;
// What a clipboard row shows of a long text; the buttons still use the whole text.
constexpr int clipboardPreviewLines = 4;
// The line limit is applied first and the character limit second, so a preview is never longer
// than 320 characters even when its four lines are long.
constexpr int clipboardPreviewCharacters = 320;

// `shown` is always a prefix of `whole`, so a shorter size means something was cut and earns the
// ellipsis. For example, ten short lines give the first four plus "…", and one 500-character line
// gives 320 characters plus "…". "a\nb" comes back unchanged, and so does "abc\n": it splits into
// "abc" and "", which join back to the same length.
QString clipboardPreview(const std::string& text) {
    const QString whole = QString::fromStdString(text);
    QStringList lines = whole.split(QLatin1Char('\n'));
    QString shown = lines.mid(0, clipboardPreviewLines).join(QLatin1Char('\n'));
    if (shown.size() > clipboardPreviewCharacters) shown = shown.left(clipboardPreviewCharacters);
    return shown.size() < whole.size() ? shown + QStringLiteral("\u2026") : shown;
}

// The time point is turned into milliseconds since the epoch and then into local time. Only the
// 24-hour hour and minute are kept, so a notification from an earlier day shows just its clock
// time.
QString timeOfDay(TimePoint t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Qt formats with explicit patterns in the C locale, whatever the user's locale.
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm"));
}

// The token between double quotes of a shell command: anything that could end the quotes or
// expand stays literal.
std::string doubleQuotedShellText(std::string_view text) {
    // A backslash goes in front of each of the four characters that are special inside double
    // quotes; every other byte is copied as it is. For example, a$b"c becomes a\$b\"c.
    std::string quoted;
    for (const char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

}  // namespace

// Both columns are built before any connection or render below, because the handlers and renders
// dereference the widget pointers those builders assign.
NotificationsClipboardTabView::NotificationsClipboardTabView(LinkStudioViewModel& viewModel, const QColor& accent,
                                                             QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), accent_(accent), texts_(viewModel) {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(quorPagePadding, quorPagePadding, quorPagePadding, quorPagePadding);
    columns->setSpacing(16);
    columns->addWidget(buildInboxColumn(), 1);
    columns->addWidget(buildClipboardColumn());

    auto& vm = viewModel_;
    connect(&vm, &LinkStudioViewModel::notificationsChanged, this, &NotificationsClipboardTabView::renderNotifications);
    connect(&vm, &LinkStudioViewModel::clipboardHistoryChanged, this, &NotificationsClipboardTabView::renderClipboard);
    connect(&vm, &LinkStudioViewModel::settingsChanged, this, &NotificationsClipboardTabView::renderSettings);
    // The send button's label is set directly by `renderComposeButton` rather than bound through
    // `texts_`, so it has to be redone here along with both lists.
    connect(&vm, &LinkStudioViewModel::languageChanged, this, [this] {
        texts_.retranslate();
        // Rows carry texts of the language they were made in.
        inboxList_->clear();
        clipboardList_->clear();
        renderComposeButton();
        renderNotifications();
        renderClipboard();
    });
    // The comparison keeps typing from resetting the line edit. When the change came from the
    // field itself its text already matches, and only a change made elsewhere, such as the clear
    // button, is written back. The clear button is shown for any non-empty query, including one of
    // only spaces, which the filter treats as blank.
    connect(&ui_, &NotificationsClipboardUIState::searchQueryChanged, this, [this] {
        if (search_->text() != ui_.searchQuery()) search_->setText(ui_.searchQuery());
        clearSearch_->setVisible(!ui_.searchQuery().isEmpty());
        renderNotifications();
    });
    // `setPlainText` fires `textChanged` again, but that hands `setComposeText` the value it
    // already holds, which returns without emitting, so the exchange stops after one round.
    connect(&ui_, &NotificationsClipboardUIState::composeTextChanged, this, [this] {
        if (compose_->toPlainText() != ui_.composeText()) compose_->setPlainText(ui_.composeText());
        renderComposeButton();
    });

    // These first renders fill every widget from the current view-model state, since the connected
    // signals fire only on later changes.
    renderNotifications();
    renderClipboard();
    renderComposeButton();
    renderSettings();
}

std::string NotificationsClipboardTabView::webhookSampleCommand(std::string_view host, std::uint16_t port,
                                                                std::string_view token) {
    return "curl -X POST http://" + std::string(host) + ":" + std::to_string(port) +
           "/api/v1/notifications \\\n  -H \"Content-Type: application/json\" \\\n  -H \"X-Corvane-Token: " +
           doubleQuotedShellText(token) +
           "\" \\\n  -d '{\"app\":\"Messages\",\"title\":\"Bank\",\"body\":\"Your verification code is 482913\","
           "\"sender\":\"iPhone\"}'";
}

// Every field is converted and lowercased on each test. The extracted code is compared as stored,
// against the lowercased needle. A blank query returns a copy of the whole input; otherwise the
// matches are copied in input order. For example, the query " Bank " becomes the needle "bank" and
// matches a title of "Bank".
std::vector<MirroredNotification> NotificationsClipboardTabView::filteredNotifications(
    const std::vector<MirroredNotification>& notifications, const QString& query) {
    // QString's case mapping is Unicode's default one: the same under every locale ("I" → "i").
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) return notifications;
    const auto has = [&](const std::string& field) { return QString::fromStdString(field).toLower().contains(needle); };
    std::vector<MirroredNotification> found;
    for (const auto& notification : notifications)
        if (has(notification.appName) || has(notification.title) || has(notification.body) ||
            (notification.extractedOTP && QString::fromStdString(*notification.extractedOTP).contains(needle)))
            found.push_back(notification);
    return found;
}

// The header holds Copy Webhook and Clear. Clear only asks the view model, and the list empties
// when `notificationsChanged` comes back. The empty-state panel and the scroll area are both added
// with stretch 1; `renderNotifications` makes exactly one of them visible.
QWidget* NotificationsClipboardTabView::buildInboxColumn() {
    auto* card = new QuorGlassCard(this);
    texts_.bind([card, this](const QString& title) { card->setTitle(title, "bell.badge.fill", accent_); },
                "Mirrored Notifications & SMS Inbox", "Yansıtılan Bildirim & SMS Kutusu");
    auto* webhook = makeQuorButton(QuorButtonKind::glass, "curlybraces", {}, card);
    webhook->setObjectName(QStringLiteral("copyWebhookButton"));
    texts_.button(webhook, "Copy Webhook", "Webhook Kopyala");
    connect(webhook, &QPushButton::clicked, this, &NotificationsClipboardTabView::copyWebhook);
    card->addHeaderWidget(webhook);
    auto* clear = makeQuorButton(QuorButtonKind::glass, "trash", {}, card, QuorGlassTokens::danger());
    clear->setObjectName(QStringLiteral("clearNotificationsButton"));
    texts_.button(clear, "Clear", "Temizle");
    connect(clear, &QPushButton::clicked, this, [this] { viewModel_.clearNotifications(); });
    card->addHeaderWidget(clear);

    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(card);
    search_->setObjectName(QStringLiteral("notificationSearchField"));
    search_->addAction(QuorSymbol::icon("magnifyingglass", QuorGlassTokens::textMuted()), QLineEdit::LeadingPosition);
    texts_.placeholder(search_, "Search notifications, sender, or OTP code...", "Bildirim, gönderen veya OTP kodu ara...");
    texts_.bind([this](const QString& name) { search_->setAccessibleName(name); }, "Search notifications",
                "Bildirimlerde ara");
    // Typing goes only into `ui_`, and the list is filtered by the `searchQueryChanged` handler,
    // not by this connection.
    connect(search_, &QLineEdit::textChanged, &ui_, &NotificationsClipboardUIState::setSearchQuery);
    clearSearch_ = makeQuorIconButton("xmark.circle.fill", {}, card, QuorButtonKind::plain, QuorGlassTokens::textMuted());
    clearSearch_->setObjectName(QStringLiteral("clearSearchButton"));
    texts_.iconButton(clearSearch_, "Clear Search", "Aramayı Temizle");
    clearSearch_->setVisible(false);
    // Clearing goes through `ui_` rather than the field, and the constructor's handler then
    // empties the field and hides this button.
    connect(clearSearch_, &QPushButton::clicked, this, [this] { ui_.setSearchQuery({}); });
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(clearSearch_);
    card->body()->addLayout(searchRow);

    // This panel stands in for the list when nothing matches: either there are no notifications or
    // the search hides them all.
    inboxEmpty_ = makeQuorPanel(0.04, 10, card);
    auto* emptyLayout = new QVBoxLayout(inboxEmpty_);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(makeQuorSymbolLabel("tray", QuorGlassTokens::textMuted(), 36, inboxEmpty_), 0, Qt::AlignHCenter);
    auto* emptyText = makeQuorLabel({}, QuorTextRole::secondary, inboxEmpty_);
    emptyText->setObjectName(QStringLiteral("noNotificationsLabel"));
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignHCenter);
    texts_.label(emptyText,
                 "No mirrored notifications yet. Send from the Phone QR Portal, iOS Shortcuts, or Android Tasker webhook "
                 "\u2014 4\u20138 digit OTP codes are highlighted automatically.",
                 "Henüz yansıtılan bildirim yok. Telefon QR Portalı, iOS Kestirmeler veya Android webhook ile gönderin "
                 "\u2014 4\u20138 haneli OTP kodları otomatik vurgulanır.");
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    card->body()->addWidget(inboxEmpty_, 1);

    inboxList_ = new ViewRowList;
    inboxList_->setObjectName(QStringLiteral("notificationList"));
    inboxScroll_ = makeRowScrollArea(inboxList_, 200, card);
    card->body()->addWidget(inboxScroll_, 1);
    return card;
}

// The clipboard card runs from top to bottom as compose editor, auto-sync and send controls, a
// divider, then either the empty-state caption or the history list.
QWidget* NotificationsClipboardTabView::buildClipboardColumn() {
    auto* card = new QuorGlassCard(this);
    card->setFixedWidth(clipboardColumnWidth);
    texts_.bind([card, this](const QString& title) { card->setTitle(title, "arrow.left.arrow.right", accent_); },
                "Bidirectional Clipboard Sync", "Çift Yönlü Pano Senkronizasyonu");
    auto* clear = makeQuorIconButton("trash", {}, card, QuorButtonKind::glass, QuorGlassTokens::danger());
    clear->setObjectName(QStringLiteral("clearClipboardButton"));
    texts_.iconButton(clear, "Clear Clipboard History", "Pano Geçmişini Temizle");
    connect(clear, &QPushButton::clicked, this, [this] { viewModel_.clearClipboardHistory(); });
    card->addHeaderWidget(clear);

    compose_ = new QPlainTextEdit(card);
    compose_->setObjectName(QStringLiteral("composeEditor"));
    compose_->setFixedHeight(84);
    compose_->setTabChangesFocus(true);
    texts_.placeholder(compose_, "Type or paste text to push to Phone...",
                       "Telefona göndermek için metin yazın veya yapıştırın...");
    texts_.bind([this](const QString& name) { compose_->setAccessibleName(name); }, "Text to push to Phone",
                "Telefona gönderilecek metin");
    // Every edit is copied into `ui_`, and the send button's label follows from the resulting
    // `composeTextChanged`.
    connect(compose_, &QPlainTextEdit::textChanged, this, [this] { ui_.setComposeText(compose_->toPlainText()); });
    card->body()->addWidget(compose_);

    auto* controls = new QHBoxLayout;
    autoSync_ = new QCheckBox(card);
    autoSync_->setObjectName(QStringLiteral("autoSyncSwitch"));
    texts_.button(autoSync_, "Auto-Sync", "Oto-Eşitle");
    // A toggle only updates the settings. The checkbox is set back from the settings in
    // `renderSettings`, with its signals blocked so that refresh does not call this again.
    connect(autoSync_, &QCheckBox::toggled, this, [this](bool on) {
        viewModel_.updateSettings(false, [on](LinkSettings& settings) { settings.autoSyncClipboard = on; });
    });
    send_ = makeQuorButton(QuorButtonKind::primary, "paperplane.fill", {}, card, QColor(11, 14, 22));
    applyQuorButtonStyle(send_, QuorButtonKind::primary, accent_);
    send_->setObjectName(QStringLiteral("sendClipboardButton"));
    connect(send_, &QPushButton::clicked, this, &NotificationsClipboardTabView::sendComposed);
    controls->addWidget(autoSync_);
    controls->addStretch(1);
    controls->addWidget(send_);
    card->body()->addLayout(controls);
    card->body()->addWidget(makeQuorDivider(card));

    // This caption is shown instead of the scroll area while the history is empty.
    clipboardEmpty_ = makeQuorLabel({}, QuorTextRole::caption, card);
    clipboardEmpty_->setWordWrap(true);
    texts_.label(clipboardEmpty_, "Clipboard entries pushed between PC and Phone appear in this timeline.",
                 "PC ve Telefon arasında aktarılan pano geçmişi burada listelenir.");
    card->body()->addWidget(clipboardEmpty_);
    clipboardList_ = new ViewRowList;
    clipboardList_->setObjectName(QStringLiteral("clipboardList"));
    clipboardScroll_ = makeRowScrollArea(clipboardList_, 160, card);
    card->body()->addWidget(clipboardScroll_, 1);
    card->body()->addStretch(0);
    return card;
}

// A running server's active port is used; otherwise the configured port is used, so the command
// names a port even while the server is stopped. The host comes from the view model's local IPv4
// address.
void NotificationsClipboardTabView::copyWebhook() {
    const auto port = viewModel_.isServerRunning() ? viewModel_.activeServerPort() : viewModel_.settings().serverPort;
    viewModel_.copyTextToMacClipboard(
        webhookSampleCommand(viewModel_.localIPv4(), port, viewModel_.settings().sessionToken), "Webhook curl",
        true);  // it carries the session token
}

// Empty compose text is sent as no value, the case the button labels "Push PC Clipboard".
// Resetting the compose text afterwards clears the editor and relabels the button through
// `composeTextChanged`.
void NotificationsClipboardTabView::sendComposed() {
    const QString text = ui_.composeText();
    viewModel_.pushMacClipboardToPhone(text.isEmpty() ? std::nullopt : std::optional(text.toStdString()));
    ui_.setComposeText({});
}

// The label tells which of the two sends `sendComposed` will perform, since both depend on whether
// the compose text is empty.
void NotificationsClipboardTabView::renderComposeButton() {
    send_->setText(ui_.composeText().isEmpty() ? texts_.text("Push PC Clipboard", "PC Panosunu Gönder")
                                               : texts_.text("Send Text", "Metni Gönder"));
}

// The blocker keeps `setChecked` from emitting `toggled`, which would otherwise write the same
// setting back through `updateSettings`.
void NotificationsClipboardTabView::renderSettings() {
    const QSignalBlocker blocker(autoSync_);
    autoSync_->setChecked(viewModel_.settings().autoSyncClipboard);
}

// The filtered list is shared with the row factory so the factory can still index it after this
// method returns. Keys are the ids of the matching notifications in filter order. `retainOnly`,
// though, receives the id of every notification in the view model, not only the matching ones.
void NotificationsClipboardTabView::renderNotifications() {
    const auto shown = std::make_shared<std::vector<MirroredNotification>>(
        filteredNotifications(viewModel_.notifications(), ui_.searchQuery()));
    inboxEmpty_->setVisible(shown->empty());
    inboxScroll_->setVisible(!shown->empty());
    QStringList keys;
    for (const auto& notification : *shown) keys.append(QString::fromStdString(notification.id.string()));
    inboxList_->setRows(keys, [this, shown](int index) { return makeNotificationRow((*shown)[index]); });
    QSet<QString> all;
    for (const auto& notification : viewModel_.notifications()) all.insert(QString::fromStdString(notification.id.string()));
    inboxList_->retainOnly(all);
}

// A row has the "app · device" line with the time and a remove button, then the title, the
// selectable body, and the code section when a code was extracted. Each button captures its own
// copy of the id, code or body, so nothing refers back to `notification` after this returns.
QWidget* NotificationsClipboardTabView::makeNotificationRow(const MirroredNotification& notification) {
    auto* row = makeQuorPanel(0.05, 10);
    row->setObjectName(QStringLiteral("notificationRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 8, 8, 10);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    auto* source = new QuorElidedLabel(QString::fromStdString(notification.appName + " \u00B7 " + notification.senderDevice), row);
    setQuorTextRole(source, QuorTextRole::caption);
    top->addWidget(source, 1);
    top->addWidget(makeQuorLabel(timeOfDay(notification.receivedAt), QuorTextRole::caption2, row));
    auto* remove = makeQuorIconButton("xmark", texts_.text("Remove Notification", "Bildirimi Kaldır"), row,
                                      QuorButtonKind::plain, QuorGlassTokens::textSecondary());
    remove->setObjectName(QStringLiteral("removeNotificationButton"));
    connect(remove, &QPushButton::clicked, this, [this, id = notification.id] { viewModel_.removeNotification(id); });
    top->addWidget(remove);
    layout->addLayout(top);

    auto* title = makePlainRowLabel(QString::fromStdString(notification.title), QuorTextRole::headline, row);
    title->setObjectName(QStringLiteral("notificationTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* body = makePlainRowLabel(QString::fromStdString(notification.body), QuorTextRole::secondary, row);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);

    auto* actions = new QHBoxLayout;
    if (const auto& code = notification.extractedOTP) {
        actions->addWidget(makeQuorSymbolLabel("key.fill", QuorGlassTokens::warning(), 14, row));
        auto* otp = makePlainRowLabel(QString::fromStdString("OTP: " + *code), QuorTextRole::headline, row);
        otp->setStyleSheet(QStringLiteral("QLabel { font-family: \"DejaVu Sans Mono\", monospace; color: %1; }")
                               .arg(quorCSSColor(QuorGlassTokens::warning())));
        actions->addWidget(otp);
        auto* copyCode = makeQuorButton(QuorButtonKind::primary, {}, texts_.text("Copy Code", "Kodu Kopyala"), row);
        applyQuorButtonStyle(copyCode, QuorButtonKind::primary, QuorGlassTokens::warning());
        copyCode->setObjectName(QStringLiteral("copyCodeButton"));
        connect(copyCode, &QPushButton::clicked, this,
                [this, code = *code] { viewModel_.copyTextToMacClipboard(code, "OTP " + code); });
        actions->addWidget(copyCode);
    }
    actions->addStretch(1);
    auto* copyText = makeQuorButton(QuorButtonKind::glass, "doc.on.doc", texts_.text("Copy Text", "Metni Kopyala"), row);
    copyText->setObjectName(QStringLiteral("copyTextButton"));
    // The label is looked up at click time, so it follows the current language, not the one the
    // row was made in.
    connect(copyText, &QPushButton::clicked, this, [this, body = notification.body] {
        viewModel_.copyTextToMacClipboard(body, texts_.text("Message", "Mesaj").toStdString());
    });
    actions->addWidget(copyText);
    layout->addLayout(actions);
    return row;
}

// The clipboard history is shown unfiltered, so the same id list serves as both the row keys and
// the set passed to `retainOnly`.
void NotificationsClipboardTabView::renderClipboard() {
    const auto entries = std::make_shared<std::vector<ClipboardSyncEntry>>(viewModel_.clipboardHistory());
    clipboardEmpty_->setVisible(entries->empty());
    clipboardScroll_->setVisible(!entries->empty());
    QStringList keys;
    for (const auto& entry : *entries) keys.append(QString::fromStdString(entry.id.string()));
    clipboardList_->setRows(keys, [this, entries](int index) { return makeClipboardRow((*entries)[index]); });
    clipboardList_->retainOnly(QSet<QString>(keys.begin(), keys.end()));
}

// Entries sent from PC to phone get an up-right arrow in the accent colour; every other direction
// gets a down-left arrow in the success colour. Only the label uses the shortened preview; Copy
// and Re-Push both act on the whole `entry.text`.
QWidget* NotificationsClipboardTabView::makeClipboardRow(const ClipboardSyncEntry& entry) {
    const bool sent = entry.direction == ClipboardDirection::macToPhone;
    auto* row = makeQuorPanel(0.05, 8);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 8, 8);
    layout->addWidget(sent ? makeQuorSymbolLabel("arrow.up.right.circle.fill", accent_, 16, row)
                           : makeQuorSymbolLabel("arrow.down.left.circle.fill", QuorGlassTokens::success(), 16, row),
                      0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    auto* text = makePlainRowLabel(clipboardPreview(entry.text), QuorTextRole::primary, row);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("clipboardText"));
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* copy = makeQuorButton(QuorButtonKind::glass, "doc.on.doc", texts_.text("Copy", "Kopyala"), row);
    connect(copy, &QPushButton::clicked, this, [this, text = entry.text] {
        viewModel_.copyTextToMacClipboard(text, texts_.text("Clipboard", "Pano").toStdString());
    });
    auto* repush = makeQuorButton(QuorButtonKind::glass, "arrow.up.circle", texts_.text("Re-Push", "Tekrar Gönder"), row);
    // The stored text is always passed as a value, so even an empty entry is re-sent as text and
    // never takes the push-the-PC-clipboard path that `sendComposed` uses for empty input.
    connect(repush, &QPushButton::clicked, this, [this, text = entry.text] { viewModel_.pushMacClipboardToPhone(text); });
    buttons->addWidget(copy);
    buttons->addWidget(repush);
    buttons->addStretch(1);
    column->addLayout(buttons);
    layout->addLayout(column, 1);
    return row;
}

}  // namespace corvane
