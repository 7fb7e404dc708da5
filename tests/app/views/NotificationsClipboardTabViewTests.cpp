/*
 * Drives the notifications-and-clipboard tab on top of a started studio world and checks three
 * things: the view model, what the store has persisted, and the fake pasteboard's text and types.
 * Each test acts only through named child widgets, by clicking and typing. The two static helpers,
 * filteredNotifications and webhookSampleCommand, are called directly without building a widget.
 * InboxTab owns the world, a raw pointer to the model that world started, and the view built on
 * that model.
 */
#include "app/views/NotificationsClipboardTabView.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include "ViewTestSupport.hpp"
#include "app/views/ViewRowList.hpp"

namespace corvane {
namespace {

using testing::child;
using testing::StudioWorld;

// Each call gets a fresh random Uuid and the current time, so two notifications with the same
// texts are still separate entries. The code is left empty unless a test passes one.
MirroredNotification notification(std::string app, std::string title, std::string body, std::string sender,
                                   std::optional<std::string> code = std::nullopt) {
    return MirroredNotification(Uuid::random(), std::move(app), std::move(title), std::move(body), std::move(sender),
                                std::chrono::system_clock::now(), std::move(code));
}

// Keeps the input order, so a comparison against the expected titles checks both which entries
// passed the filter and their order.
std::vector<std::string> titles(const std::vector<MirroredNotification>& list) {
    std::vector<std::string> result;
    for (const auto& n : list) result.push_back(n.title);
    return result;
}

struct InboxTab {
    // Auto-start is off by default, so the server stays stopped until a test starts it. The
    // setting is written before start() so the model is built with it.
    explicit InboxTab(bool autoStart = false) {
        world.settings.autoStartServer = autoStart;
        model = &world.start();
        view = std::make_unique<NotificationsClipboardTabView>(*model, testing::testAccent());
        // The same 1160 by 760 size that saveTabScreenshots uses, so layout checks here match the
        // screenshots.
        view->resize(1160, 760);
        view->show();
    }
    // Looks the list up by object name on every call. child() records a test failure if the list
    // is missing.
    ViewRowList* inbox() const { return child<ViewRowList>(*view, "notificationList"); }

    // Declared before view, so members are destroyed with the view first, while the world holding
    // the model it was given still exists.
    StudioWorld world;
    LinkStudioViewModel* model = nullptr;
    std::unique_ptr<NotificationsClipboardTabView> view;
};

// Runs every query twice: once under the default locale and once with both Qt and ICU set to
// Turkish. Under Turkish, a locale-sensitive lowercase turns 'I' into a dotless i, so "INVOICE"
// would stop matching "invoice".
TEST(NotificationsClipboardTabView, SearchLooksAtAppTitleBodyAndCodeButNotTheSender) {
    const std::vector<MirroredNotification> inbox = {
        notification("Messages", "Bank", "Your verification code is 482913", "Pixel 8", "482913"),
        notification("WhatsApp", "Deniz", "Lunch at noon?", "Pixel 8"),
        notification("Mail", "INVOICE", "Istanbul office", "iPhone"),
    };
    struct Row {
        const char* query;
        std::vector<std::string> expected;
    };
    // "4829" hits both the body and the code of the first entry but still yields it once. Empty
    // and blank queries return every entry in input order.
    const std::vector<Row> rows = {
        {"bank", {"Bank"}},
        {"  BANK \n", {"Bank"}},
        {"4829", {"Bank"}},          // code and body
        {"whatsapp", {"Deniz"}},     // app name
        {"noon", {"Deniz"}},         // body
        {"pixel", {}},               // the sender is not searched
        {"iphone", {}},
        {"invoice", {"INVOICE"}},    // dotted/dotless i must not matter whatever the locale
        {"istanbul", {"INVOICE"}},
        {"", {"Bank", "Deniz", "INVOICE"}},
        {"   ", {"Bank", "Deniz", "INVOICE"}},
    };
    // The defaults are captured here and restored after the loop. The loop uses EXPECT rather than
    // ASSERT, so the restore still runs after a failed row and later tests do not inherit the
    // Turkish locale.
    const QLocale previous;
    const icu::Locale previousICU = icu::Locale::getDefault();
    for (const bool turkish : {false, true}) {
        if (turkish) {
            QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
        }
        for (const Row& row : rows)
            EXPECT_EQ(titles(NotificationsClipboardTabView::filteredNotifications(inbox, QString::fromUtf8(row.query))),
                      row.expected)
                << "query \"" << row.query << "\" turkish=" << turkish;
    }
    QLocale::setDefault(previous);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previousICU, status);
}

TEST(NotificationsClipboardTabView, WebhookCommandPostsASampleWithTheToken) {
    const auto command = NotificationsClipboardTabView::webhookSampleCommand("192.168.1.5", 54420, "feedface0011");
    // Everything before "-d" must match exactly: the POST to host:port with the API path, the JSON
    // content type, the token header, and the backslash-newline continuations between them.
    EXPECT_EQ(command.substr(0, command.find("-d")),
              "curl -X POST http://192.168.1.5:54420/api/v1/notifications \\\n"
              "  -H \"Content-Type: application/json\" \\\n"
              "  -H \"X-Corvane-Token: feedface0011\" \\\n  ");
    const auto open = command.find("-d '");
    ASSERT_NE(open, std::string::npos);
    ASSERT_EQ(command.back(), '\'');
    // The offset open + 4 skips past "-d '", and the length size - open - 5 stops one short of the
    // closing quote. For example, with open 100 and size 200 the body spans indices 104 to 198,
    // and the quote sits at 199.
    const auto body = nlohmann::json::parse(command.substr(open + 4, command.size() - open - 5));
    EXPECT_EQ(body["app"], "Messages");
    EXPECT_EQ(body["title"], "Bank");
    EXPECT_EQ(body["sender"], "iPhone");
    EXPECT_TRUE(body["body"].get<std::string>().starts_with("Your verification code is "));
    // The sample body has exactly these four keys and nothing more.
    EXPECT_EQ(body.size(), 4u);

    // A stored token that is not plain hex cannot end the quotes or expand in the shell.
    const auto hostile = NotificationsClipboardTabView::webhookSampleCommand("10.0.0.2", 8080, "a\"$(rm -rf ~)`x`\\");
    // Each double quote, dollar sign, backtick and backslash in the token comes out preceded by a
    // backslash inside the double-quoted header. The shell therefore sees them as literal
    // characters, and the header still ends with the closing quote and the line continuation.
    EXPECT_NE(hostile.find("X-Corvane-Token: a\\\"\\$(rm -rf ~)\\`x\\`\\\\\" \\\n"), std::string::npos) << hostile;
}

TEST(NotificationsClipboardTabView, WebhookUsesTheConfiguredPortWhileStoppedAndTheLivePortWhileRunning) {
    InboxTab tab;
    auto* copy = child(*tab.view, "copyWebhookButton");
    const auto& settings = tab.model->settings();
    // With the server stopped, the copied command uses the configured port from the settings.
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText,
              NotificationsClipboardTabView::webhookSampleCommand(tab.model->localIPv4(), settings.serverPort,
                                                                  settings.sessionToken));
    EXPECT_EQ(tab.model->toastMessage(), "Copied Webhook curl");
    // It carries the session token: clipboard history tools are told to skip it.
    EXPECT_EQ(tab.world.pasteboard->currentTypes,
              (std::vector<std::string>{"text/plain", std::string(LinkPasteboard::secretHintType)}));

    // The configured port is taken: the server falls back to another one.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Listens on the configured port on loopback while the server starts. The asserts below then
    // require the running server to be on a different port.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(settings.serverPort);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    tab.model->startCompanionServer(true);
    ::close(blocker);
    ASSERT_TRUE(tab.model->isServerRunning());
    // The configured port in the settings stays as it was; only the active port differs.
    ASSERT_NE(tab.model->activeServerPort(), settings.serverPort);
    // The same button now yields the live port, because the server is running.
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText,
              NotificationsClipboardTabView::webhookSampleCommand(tab.model->localIPv4(), tab.model->activeServerPort(),
                                                                  settings.sessionToken));
}

TEST(NotificationsClipboardTabView, RowsFollowTheSearchFieldAndItsClearButton) {
    InboxTab tab;
    // The empty-state label shows while the inbox has no notifications.
    auto* empty = child<QLabel>(*tab.view, "noNotificationsLabel");
    EXPECT_TRUE(empty->isVisible());
    tab.model->handleIncomingPhoneNotification(notification("Messages", "Bank", "Code 482913", "Pixel 8"));
    tab.model->handleIncomingPhoneNotification(notification("Mail", "Invoice", "Due Friday", "Pixel 8"));
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(tab.inbox()->rowCount(), 2);

    auto* search = child<QLineEdit>(*tab.view, "notificationSearchField");
    auto* clear = child(*tab.view, "clearSearchButton");
    EXPECT_FALSE(clear->isVisible());
    // keyClicks types one character at a time. The filter and the UI state's searchQuery keep pace
    // with each keystroke.
    QTest::keyClicks(search, "bank");
    EXPECT_EQ(tab.view->ui().searchQuery(), "bank");
    ASSERT_EQ(tab.inbox()->rowCount(), 1);
    EXPECT_EQ(tab.inbox()->row(0)->findChild<QLabel*>("notificationTitle")->text(), "Bank");
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->accessibleName(), "Clear Search");

    // The field now reads "bankzzz", which matches nothing. The empty label returns even though
    // the model still holds two notifications.
    QTest::keyClicks(search, "zzz");
    EXPECT_EQ(tab.inbox()->rowCount(), 0);
    EXPECT_TRUE(empty->isVisible());

    // Clearing empties the field, hides the clear button again and brings back both rows.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(tab.inbox()->rowCount(), 2);
}

TEST(NotificationsClipboardTabView, CodeAndTextCopiesAndRemoval) {
    InboxTab tab;
    tab.model->handleIncomingPhoneNotification(notification("Messages", "Bank", "Your code is 482913", "Pixel 8"));
    ASSERT_EQ(tab.inbox()->rowCount(), 1);
    auto* row = tab.inbox()->row(0);
    // No code was passed to this notification, yet the row offers one, so 482913 is taken from the
    // body text.
    QTest::mouseClick(row->findChild<QPushButton*>("copyCodeButton"), Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText, "482913");
    EXPECT_EQ(tab.model->toastMessage(), "Copied OTP 482913");
    QTest::mouseClick(row->findChild<QPushButton*>("copyTextButton"), Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText, "Your code is 482913");
    EXPECT_EQ(tab.model->toastMessage(), "Copied Message");

    // A newer notification takes row 0, which moves the Bank row down to row 1.
    tab.model->handleIncomingPhoneNotification(notification("Mail", "Plain", "No code here", "Pixel 8"));
    ASSERT_EQ(tab.inbox()->rowCount(), 2);
    // Without a code in the body, the row has no code button at all.
    EXPECT_EQ(tab.inbox()->row(0)->findChild<QPushButton*>("copyCodeButton"), nullptr);
    auto* remove = tab.inbox()->row(1)->findChild<QPushButton*>("removeNotificationButton");
    EXPECT_EQ(remove->accessibleName(), "Remove Notification");
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(tab.model->notifications().size(), 1u);
    EXPECT_EQ(tab.model->notifications()[0].title, "Plain");
    ASSERT_EQ(tab.inbox()->rowCount(), 1);
    EXPECT_EQ(tab.inbox()->row(0)->findChild<QLabel*>("notificationTitle")->text(), "Plain");

    // Clearing empties the model, the persisted store and the list together.
    QTest::mouseClick(child(*tab.view, "clearNotificationsButton"), Qt::LeftButton);
    EXPECT_TRUE(tab.model->notifications().empty());
    EXPECT_TRUE(tab.world.store().loadNotifications().empty());
    EXPECT_EQ(tab.inbox()->rowCount(), 0);
}

TEST(NotificationsClipboardTabView, SendButtonPushesTypedTextOrTheClipboardAndEmptiesTheField) {
    InboxTab tab;
    auto* send = child(*tab.view, "sendClipboardButton");
    auto* compose = child<QPlainTextEdit>(*tab.view, "composeEditor");
    auto* list = child<ViewRowList>(*tab.view, "clipboardList");
    EXPECT_EQ(send->text(), "Push PC Clipboard");

    // With the compose field empty, the button pushes whatever the desktop clipboard holds.
    tab.world.pasteboard->userCopies("from the desktop");
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_FALSE(tab.model->clipboardHistory().empty());
    EXPECT_EQ(tab.model->clipboardHistory()[0].text, "from the desktop");

    // Typing switches the button to sending the typed text. After a send, the field is emptied and
    // the label reverts.
    QTest::keyClicks(compose, "hello phone");
    EXPECT_EQ(tab.view->ui().composeText(), "hello phone");
    EXPECT_EQ(send->text(), "Send Text");
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(tab.model->clipboardHistory().size(), 2u);
    // Newest entries come first, at index 0.
    EXPECT_EQ(tab.model->clipboardHistory()[0].text, "hello phone");
    EXPECT_TRUE(compose->toPlainText().isEmpty());
    EXPECT_TRUE(tab.view->ui().composeText().isEmpty());
    EXPECT_EQ(send->text(), "Push PC Clipboard");
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->row(0)->findChild<QLabel*>("clipboardText")->text(), "hello phone");

    QTest::mouseClick(child(*tab.view, "clearClipboardButton"), Qt::LeftButton);
    EXPECT_TRUE(tab.model->clipboardHistory().empty());
    EXPECT_TRUE(tab.world.store().loadClipboardHistory().empty());
    EXPECT_EQ(list->rowCount(), 0);
}

TEST(NotificationsClipboardTabView, AutoSyncSwitchWritesTheSetting) {
    InboxTab tab;
    auto* autoSync = child<QCheckBox>(*tab.view, "autoSyncSwitch");
    // The test asserts the negation of whatever the default is, so it holds for either starting
    // value.
    const bool before = tab.model->settings().autoSyncClipboard;
    EXPECT_EQ(autoSync->isChecked(), before);
    QTest::mouseClick(autoSync, Qt::LeftButton);
    EXPECT_EQ(tab.model->settings().autoSyncClipboard, !before);
    EXPECT_EQ(tab.world.store().loadSettings().autoSyncClipboard, !before);
}

TEST(NotificationsClipboardTabView, LanguageSwitchRetitlesAtOnceAndStateStartsOver) {
    InboxTab tab;
    tab.model->handleIncomingPhoneNotification(notification("Messages", "Bank", "Your code is 482913", "Pixel 8"));
    QTest::keyClicks(child<QLineEdit>(*tab.view, "notificationSearchField"), "bank");
    // Switching the language retitles existing widgets in place, including the row built before
    // the switch.
    tab.model->setLanguage(QuorLanguage::tr);
    EXPECT_EQ(child(*tab.view, "sendClipboardButton")->text(), "PC Panosunu Gönder");
    EXPECT_EQ(child(*tab.view, "copyWebhookButton")->text(), "Webhook Kopyala");
    EXPECT_EQ(child<QLineEdit>(*tab.view, "notificationSearchField")->placeholderText(),
              "Bildirim, gönderen veya OTP kodu ara...");
    ASSERT_EQ(tab.inbox()->rowCount(), 1);
    EXPECT_EQ(tab.inbox()->row(0)->findChild<QPushButton*>("copyCodeButton")->text(), "Kodu Kopyala");

    // A second view on the same model starts with an empty search and compose even though the
    // first view's search holds "bank", so that text lives in each view's own UI state.
    NotificationsClipboardTabView fresh(*tab.model, testing::testAccent());
    EXPECT_TRUE(fresh.ui().searchQuery().isEmpty());
    EXPECT_TRUE(fresh.ui().composeText().isEmpty());
}

TEST(NotificationsClipboardTabView, Screenshots) {
    StudioWorld world;
    auto& model = world.start();
    // Long bodies, a long link and a two-line clipboard entry give the wrapping and text-cut
    // checks something to catch in both languages.
    model.handleIncomingPhoneNotification(
        notification("Messages", "Bank", "Your verification code is 482913. Do not share it.", "Pixel 8"));
    model.handleIncomingPhoneNotification(notification("WhatsApp", "Deniz", "Lunch at noon? The usual place.", "Pixel 8"));
    model.handleIncomingPhoneNotification(notification("Mail", "Invoice 2026-12", "Your invoice is ready to download.",
                                                       "Deniz's iPhone"));
    model.pushMacClipboardToPhone("https://example.org/a/very/long/link/that/was/copied/on/the/desktop?with=query");
    model.handleIncomingPhoneClipboard(ClipboardSyncEntry(Uuid::random(), "Meeting notes:\nbring the slides", "Pixel 8",
                                                          ClipboardDirection::phoneToMac, "", std::chrono::system_clock::now()));
    testing::saveTabScreenshots(model, "inbox", [&](QWidget* host) {
        return new NotificationsClipboardTabView(model, testing::testAccent(), host);
    });
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(NotificationsClipboardTabView, LongInboxIsShownAPageAtATimeAndRowsAreKept) {
    InboxTab tab;
    // Two hundred notifications arrive, so "Title 199" is the newest and "Title 0" the oldest.
    for (int i = 0; i < 200; ++i)
        tab.model->handleIncomingPhoneNotification(notification("App", "Title " + std::to_string(i), "Body", "Pixel"));
    auto* list = tab.inbox();
    // Only a first page is built; it holds some rows but fewer than all of them.
    const int page = list->rowCount();
    ASSERT_GT(page, 0);
    ASSERT_LT(page, 200);
    EXPECT_EQ(list->row(0)->findChild<QLabel*>("notificationTitle")->text(), "Title 199");
    QWidget* newest = list->row(0);

    // A new notification adds one row; the others are the same widgets.
    tab.model->handleIncomingPhoneNotification(notification("App", "Latest", "Body", "Pixel"));
    // The new notification is inserted on top and the previous first row moves to row 1 as the
    // same widget, not a rebuilt one.
    EXPECT_EQ(list->row(1), newest);
    EXPECT_EQ(list->row(0)->findChild<QLabel*>("notificationTitle")->text(), "Latest");

    // The list's parent is the scroll area's viewport, and the viewport's parent is the scroll
    // area.
    auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    // Each pass lets pending layout run and then scrolls to the bottom, which must load more rows.
    // The ASSERT ends the loop if a scroll loads nothing, rather than spinning forever.
    while (list->hasMore()) {
        const int before = list->rowCount();
        QCoreApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ASSERT_GT(list->rowCount(), before);
    }
    // After 201 arrivals only 200 are kept: "Title 0" is dropped and "Title 1" is now last.
    EXPECT_EQ(list->rowCount(), 200);  // the inbox keeps two hundred
    EXPECT_EQ(list->row(199)->findChild<QLabel*>("notificationTitle")->text(), "Title 1");

    // Filtering hides rows and bringing them back reuses them.
    QTest::keyClicks(child<QLineEdit>(*tab.view, "notificationSearchField"), "latest");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_FALSE(newest->isVisible());
    child(*tab.view, "clearSearchButton")->click();
    // Clearing the filter shows the same widget again in its old position.
    EXPECT_EQ(list->row(1), newest);
    EXPECT_TRUE(newest->isVisible());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(NotificationsClipboardTabView, LongUnbrokenTextsWrapInsteadOfWideningTheTab) {
    InboxTab tab;
    // A 420-character string with no spaces gives the layout no place to break a word.
    const std::string link = "https://example.org/" + std::string(400, 'x');
    tab.model->handleIncomingPhoneNotification(notification("Browser", link, link, "Pixel 8"));
    tab.model->pushMacClipboardToPhone(link);
    tab.view->resize(1160, 760);
    QCoreApplication::processEvents();
    // The minimum width hint stays within the window, so the long text wraps rather than forcing
    // the tab wider.
    EXPECT_LE(tab.view->minimumSizeHint().width(), 1160);
    // Wrapping affects only the display: the copy still carries the whole link.
    QTest::mouseClick(tab.inbox()->row(0)->findChild<QPushButton*>("copyTextButton"), Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText, link);
}

}  // namespace
}  // namespace corvane
