/*
 * Tests the studio's main window widget against a started test world. The areas covered are header
 * texts that follow the language, tab buttons and Ctrl+digit shortcuts that change the view
 * model's selected tab, the unread badge, the bridge button that toggles the server, toasts,
 * standing notices, keyboard focus reach and the layout at the narrowest window. Most tests use
 * the Studio fixture, which starts the world with server autostart off, shows the view and settles
 * the event loop. Tests that need a prepared store or device listing build the world themselves in
 * the same order: settings first, then start, then the view. Each test drives the model or sends
 * synthetic input, then asserts on the view's accessors and on the model.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "DevicesViewsTestSupport.hpp"
#include "app/views/DevicesMirrorTabView.hpp"
#include "app/views/MainLinkStudioView.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorToastBanner.hpp"
#include "kit/ui/WidgetChecks.hpp"

namespace corvane {
namespace {

using testing::StudioWorld;
using testing::waitUntil;

// Members are destroyed in reverse order, so the view, which holds the model by reference, goes
// before the world that owns the model.
struct Studio {
    // Five seconds by default keeps a toast up through most checks; the toast test passes 300 ms
    // so it can watch the banner hide.
    explicit Studio(std::chrono::milliseconds toastDuration = std::chrono::seconds(5)) {
        // Set before start() so the bridge stays off; the bridge test relies on isServerRunning()
        // being false until its first click.
        world.settings.autoStartServer = false;
        world.environment.toastDuration = toastDuration;
        // The pointer refers into world and stays valid only while world lives.
        model = &world.start();
        view = std::make_unique<MainLinkStudioView>(*model, QuorProductPalette::rovuVuzez().accentColor);
        view->resize(1160, 760);
        view->show();
        // Lets the first layout and any posted events run before a test reads widget state.
        settle();
    }
    void settle() {
        // spin turns the event loop for 30 ms; the extra send then flushes widgets scheduled with
        // deleteLater, so findChildren does not meet widgets a rebuild has replaced.
        testing::spin(std::chrono::milliseconds(30));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Each call adds one notification with a fresh random id and a timestamp of now, so repeated
    // titles still count as separate unread items.
    void notify(const char* title) {
        model->handleIncomingPhoneNotification(
            MirroredNotification(Uuid::random(), "Mail", title, "body", "Pixel", std::chrono::system_clock::now()));
    }

    StudioWorld world;
    LinkStudioViewModel* model = nullptr;
    std::unique_ptr<MainLinkStudioView> view;
};

TEST(MainLinkStudioView, HeaderTextsFollowTheLanguageAtOnce) {
    Studio studio;
    // One row per language: the five tab titles in allStudioTabs order, then the subtitle, the
    // bridge button text and the refresh tooltip.
    struct Case {
        QuorLanguage language;
        std::array<const char*, 5> tabs;
        const char* subtitle;
        const char* bridge;
        const char* refreshTip;
    };
    const Case cases[] = {
        {QuorLanguage::tr,
         {"Cihaz & Yansıt", "Companion & QR", "Bildirim & Pano", "2. Ekran", "Ayarlar"},
         "Android Yansıtma · Evrensel Telefon Köprüsü · Kablosuz Ekran",
         "Köprüyü Aç",
         "Android Cihazları Yenile (Ctrl+R)"},
        {QuorLanguage::en,
         {"Devices & Mirror", "Companion & QR", "Inbox & Clipboard", "2nd Display", "Settings"},
         "Android Mirror · Universal Phone Bridge · Wireless Display",
         "Start Bridge",
         "Refresh Android Devices (Ctrl+R)"},
    };
    for (const auto& c : cases) {
        // No settle follows, so every assertion below checks that the view relabels itself
        // synchronously when the language changes.
        studio.model->setLanguage(c.language);
        // Index i pairs the i-th entry of allStudioTabs with the i-th title in the row.
        for (std::size_t i = 0; i < allStudioTabs.size(); ++i)
            EXPECT_EQ(studio.view->tabTitleLabel(allStudioTabs[i])->text(), QString::fromUtf8(c.tabs[i]));
        EXPECT_EQ(studio.view->subtitleLabel()->text(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(studio.view->bridgeButton()->text(), QString::fromUtf8(c.bridge));
        EXPECT_EQ(studio.view->refreshButton()->toolTip(), QString::fromUtf8(c.refreshTip));
        // Icon-only buttons are named for screen readers.
        EXPECT_EQ(studio.view->refreshButton()->accessibleName(), QString::fromUtf8(c.refreshTip));
    }
}

TEST(MainLinkStudioView, TabButtonsSwitchTheViewWithTheirSideEffects) {
    Studio studio;
    // The window opens on the devices tab; the pointer is kept to prove a different widget
    // replaces it later.
    auto* first = studio.view->currentTabView();
    ASSERT_NE(qobject_cast<DevicesMirrorTabView*>(first), nullptr);
    EXPECT_TRUE(studio.view->tabButton(LinkStudioTab::devices)->property("selected").toBool());

    // One unread notification is needed so the click below can show it being cleared.
    studio.notify("one");
    ASSERT_EQ(studio.model->unreadNotificationCount(), 1);
    // A click both selects the tab in the model and marks the inbox read, which drops the count
    // from 1 to 0.
    QTest::mouseClick(studio.view->tabButton(LinkStudioTab::notifications), Qt::LeftButton);
    EXPECT_EQ(studio.model->selectedTab(), LinkStudioTab::notifications);
    EXPECT_EQ(studio.model->unreadNotificationCount(), 0);
    EXPECT_NE(studio.view->currentTabView(), first);
    // The "selected" property moves from the old tab button to the new one, so only one button
    // carries it.
    EXPECT_TRUE(studio.view->tabButton(LinkStudioTab::notifications)->property("selected").toBool());
    EXPECT_FALSE(studio.view->tabButton(LinkStudioTab::devices)->property("selected").toBool());

    // Ctrl+1 … Ctrl+5 choose the tabs in order.
    studio.view->activateWindow();
    // activateWindow comes first so the shortcut reaches the window; Ctrl+5 is the fifth tab and
    // Ctrl+1 the first.
    QTest::keyClick(studio.view.get(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(studio.model->selectedTab(), LinkStudioTab::settings);
    QTest::keyClick(studio.view.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(studio.model->selectedTab(), LinkStudioTab::devices);

    // A devices tab shown again starts with a fresh state.
    auto* devices = qobject_cast<DevicesMirrorTabView*>(studio.view->currentTabView());
    ASSERT_NE(devices, nullptr);
    EXPECT_FALSE(devices->ui().showLogcat());
    EXPECT_TRUE(devices->ui().pullRemotePath().isEmpty());
}

TEST(MainLinkStudioView, BadgeLeavesOnOpeningTheInboxAndReturnsWithNewUnread) {
    Studio studio;
    auto* badge = studio.view->tabBadgeLabel(LinkStudioTab::notifications);
    // With no notifications the badge is hidden, not shown with "0".
    EXPECT_TRUE(badge->isHidden());
    studio.notify("one");
    studio.notify("two");
    EXPECT_FALSE(badge->isHidden());
    // Two notifications give the text "2", and the tab button's accessible name carries the same
    // count.
    EXPECT_EQ(badge->text(), QStringLiteral("2"));
    EXPECT_TRUE(studio.view->tabButton(LinkStudioTab::notifications)->accessibleName().contains(QStringLiteral("2 unread")));

    // Opening the inbox through the model marks everything read and hides the badge at once, with
    // no settle.
    studio.model->setSelectedTab(LinkStudioTab::notifications);
    EXPECT_TRUE(badge->isHidden());
    // Leaving the inbox keeps the badge hidden because the count is still 0.
    studio.model->setSelectedTab(LinkStudioTab::companion);
    EXPECT_TRUE(badge->isHidden());
    studio.notify("three");
    EXPECT_FALSE(badge->isHidden());
    // The third notification shows "1", not "3", which proves that opening the inbox reset the
    // count.
    EXPECT_EQ(badge->text(), QStringLiteral("1"));
    // No other tab carries a badge.
    for (const auto tab : allStudioTabs) {
        // Every other tab's badge must be hidden whatever the notification count.
        EXPECT_TRUE(tab == LinkStudioTab::notifications || studio.view->tabBadgeLabel(tab)->isHidden());
    }
}

TEST(MainLinkStudioView, BridgeButtonShowsThePortAndTogglesTheServer) {
    Studio studio;
    EXPECT_FALSE(studio.model->isServerRunning());
    QTest::mouseClick(studio.view->bridgeButton(), Qt::LeftButton);
    // The server starts asynchronously, so the test polls until it runs and has a nonzero port
    // before reading the button.
    ASSERT_TRUE(waitUntil([&] { return studio.model->isServerRunning() && studio.model->activeServerPort() != 0; }));
    // A running bridge labels the button with a colon and the configured port, e.g. port 8765
    // gives ":8765".
    EXPECT_EQ(studio.view->bridgeButton()->text(),
              QStringLiteral(":") + QString::number(studio.world.settings.serverPort));
    QTest::mouseClick(studio.view->bridgeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !studio.model->isServerRunning(); }));
    // After stopping, the label returns to the English "Start Bridge", since the language was
    // never changed.
    EXPECT_EQ(studio.view->bridgeButton()->text(), QStringLiteral("Start Bridge"));
}

TEST(MainLinkStudioView, ToastIsShownAndHidden) {
    // A 300 ms duration lets the banner hide itself well within the three-second wait below.
    Studio studio(std::chrono::milliseconds(300));
    auto* toast = studio.view->toastBanner();
    studio.model->showToast("Something failed", true);
    // The banner appears synchronously with the message and the error flag of the latest call.
    EXPECT_TRUE(toast->isPresented());
    EXPECT_EQ(toast->message(), QStringLiteral("Something failed"));
    EXPECT_TRUE(toast->isError());
    // A second toast replaces both the message and the error flag of the first.
    studio.model->showToast("All good", false);
    EXPECT_FALSE(toast->isError());
    EXPECT_EQ(toast->message(), QStringLiteral("All good"));
    // Hiding is driven by the duration timer, so the test polls for it.
    ASSERT_TRUE(waitUntil([&] { return toast->isHidden(); }, std::chrono::seconds(3)));
    EXPECT_FALSE(toast->isPresented());
}

// What a person reads of `text` shown in `format`: markup renders as what it stands for.
QString shownText(const QString& text, Qt::TextFormat format) {
    // Plain text, or auto text that Qt would not treat as rich, is shown verbatim and returned
    // unchanged.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) return text;
    QTextDocument document;
    // Otherwise the text is parsed as HTML. An escaped title such as "&lt;b&gt;X" comes back as
    // "<b>X", while rendered markup loses its tags and no longer contains the raw title.
    document.setHtml(text);
    return document.toPlainText();
}

// A paired phone's notification title in markup (a large red alert) shows as the text it
// is, in the toast and everywhere in the studio, labels and tooltips alike.
TEST(MainLinkStudioView, PhoneTextsShowAsWrittenNeverAsMarkup) {
    // The title is markup that, if rendered, would appear as large red bold text.
    Studio studio;
    const QString title = QStringLiteral("<b style=\"color:red;font-size:48px\">SECURITY ALERT</b>");
    // The title goes in as UTF-8 bytes, exactly as a phone would deliver it.
    studio.notify(title.toUtf8().constData());
    studio.settle();
    EXPECT_TRUE(studio.view->toastBanner()->isPresented());
    int shown = 0;
    // Visiting three tabs puts every place that may show the title on screen; settle lets each tab
    // rebuild before its widgets are searched.
    for (const auto tab : {LinkStudioTab::notifications, LinkStudioTab::companion, LinkStudioTab::devices}) {
        studio.model->setSelectedTab(tab);
        studio.settle();
        for (auto* widget : studio.view->findChildren<QWidget*>()) {
            // A label passes only if what a reader sees, under the label's own format, still
            // contains the literal markup.
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().contains("SECURITY ALERT")) {
                EXPECT_TRUE(shownText(label->text(), label->textFormat()).contains(title)) << label->text().toStdString();
                ++shown;
            }
            // Tooltips are judged as AutoText, the way Qt decides whether a tooltip is rich text.
            if (widget->toolTip().contains("SECURITY ALERT")) {
                EXPECT_TRUE(shownText(widget->toolTip(), Qt::AutoText).contains(title)) << widget->toolTip().toStdString();
            }
        }
    }
    // Requiring at least two labels keeps the test from passing when no label shows the title at
    // all.
    EXPECT_GE(shown, 2) << "the toast and the inbox show the title";
}

// A paused PIN login stands in the window until the pause ends or a new PIN ends it, in the
// window's language; store files that could not be read stay listed until dismissed.
TEST(MainLinkStudioView, StandingNoticesForPausedPINLoginAndUnreadableFiles) {
    // The world is built by hand because the broken store file must exist before start() loads the
    // store.
    StudioWorld world;
    world.settings.autoStartServer = false;
    std::filesystem::create_directories(world.storeDirectory());
    // A truncated JSON file cannot be parsed, so loading it leaves a notice that names the file.
    std::ofstream(world.storeDirectory() / "notifications.json") << "{ half a file";
    auto& model = world.start();
    MainLinkStudioView view(model, QuorProductPalette::rovuVuzez().accentColor);
    view.resize(1160, 760);
    view.show();
    testing::spin(std::chrono::milliseconds(30));

    // The notice bar is already up after the first spin, before any user action.
    ASSERT_TRUE(view.noticeBar()->isVisible());
    EXPECT_TRUE(view.noticeLabel()->text().contains(QStringLiteral("notifications.json")));
    // Plain text format keeps a file name from being read as markup.
    EXPECT_EQ(view.noticeLabel()->textFormat(), Qt::PlainText);

    // A ten-minute pause replaces the storage notice with the exact English sentence checked
    // below.
    model.pinLoginPaused(std::chrono::minutes(10));
    EXPECT_EQ(view.noticeLabel()->text().toStdString(),
              "Too many wrong PINs from the network; PIN pairing is paused for 10 minutes.");
    // Switching to Turkish re-renders the same pause notice in that language.
    model.setLanguage(QuorLanguage::tr);
    EXPECT_TRUE(view.noticeLabel()->text().startsWith(QStringLiteral("Ağdan çok fazla yanlış PIN")));
    model.setLanguage(QuorLanguage::en);

    // A new PIN ends the pause; the storage notice is back until it is dismissed.
    model.regeneratePairingCredentials();
    EXPECT_TRUE(view.noticeLabel()->text().contains(QStringLiteral("notifications.json")));
    // Dismissing hides the bar and also clears the model's notice, so it does not come back on the
    // next update.
    QTest::mouseClick(view.noticeDismissButton(), Qt::LeftButton);
    EXPECT_FALSE(view.noticeBar()->isVisible());
    EXPECT_FALSE(model.noticeMessage().has_value());
}

TEST(MainLinkStudioView, HeaderAccessorySitsBesideTheTitle) {
    Studio studio;
    auto* title = studio.view->findChild<QLabel*>(QStringLiteral("studioTitle"));
    // The button is created without a parent; setHeaderAccessory takes it into the header's
    // layout.
    auto* badge = new QPushButton(QStringLiteral("v1.0.0"));
    studio.view->setHeaderAccessory(badge);
    studio.settle();
    EXPECT_TRUE(badge->isVisible());
    const QPoint titleAt = title->mapTo(studio.view.get(), QPoint());
    const QPoint badgeAt = badge->mapTo(studio.view.get(), QPoint());
    // The badge's left edge must lie past the title's last pixel column, i.e. to its right.
    EXPECT_GT(badgeAt.x(), titleAt.x() + title->width() - 1);
    // Vertical centres within 12 px, compared in each widget's parent coordinates, count as
    // sitting on one line.
    EXPECT_LT(std::abs(badge->geometry().center().y() - title->geometry().center().y()), 12);
    // The accessory also stays left of the first tab button, so it sits between the title and the
    // tabs.
    EXPECT_LT(badgeAt.x(), studio.view->tabButton(LinkStudioTab::devices)->mapTo(studio.view.get(), QPoint()).x());

    // The QPointer turns null once the old accessory is deleted.
    QPointer<QPushButton> old(badge);
    studio.view->setHeaderAccessory(new QPushButton(QStringLiteral("v2")));
    // It is checked without settling, so replacing the accessory deletes the old widget at once
    // rather than later.
    EXPECT_TRUE(old.isNull());
}

TEST(MainLinkStudioView, TabKeyReachesEveryControlOfTheDevicesTab) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    // The listing holds a ready and an unauthorized device, so the devices tab shows its
    // per-device controls.
    auto& model = testing::startWithDevices(world, testing::readyAndUnauthorizedListing(), 2);
    // Selecting the ready device makes its device-specific controls visible, and those must be
    // reachable too.
    model.setSelectedAndroidSerial(std::string("PIXEL7"));
    MainLinkStudioView view(model, QuorProductPalette::rovuVuzez().accentColor);
    // The window is taller than the fixture's so more of the tab is laid out at once.
    view.resize(1160, 900);
    view.show();
    view.activateWindow();
    // Keyboard focus and Tab handling need an active window; the test fails early if the window
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    testing::spin(std::chrono::milliseconds(30));
    view.tabButton(LinkStudioTab::devices)->setFocus();
    std::set<QWidget*> reached;
    // Eighty Tab presses is the budget; a control still unreached after them fails the check
    // below.
    for (int i = 0; i < 80; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    int controls = 0;
    for (auto* widget : view.findChildren<QWidget*>()) {
        // Buttons, line edits, combo boxes and item views count as controls; labels and plain
        // containers do not.
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget);
        // Hidden or disabled widgets are out of the Tab chain by design and are skipped.
        if (!control || !widget->isVisibleTo(&view) || !widget->isEnabled()) continue;
        ++controls;
        EXPECT_TRUE(reached.contains(widget)) << widget->objectName().toStdString();
    }
    // The count guards against a vacuous pass when the tab built fewer controls than expected.
    EXPECT_GT(controls, 25);
}

TEST(MainLinkStudioView, EveryControlOfTheHeaderTakesKeyboardFocus) {
    Studio studio;
    // Bitwise AND with Qt::TabFocus accepts both TabFocus and StrongFocus policies.
    for (const auto tab : allStudioTabs) EXPECT_TRUE(studio.view->tabButton(tab)->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(studio.view->refreshButton()->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(studio.view->bridgeButton()->focusPolicy() & Qt::TabFocus);
    // The focused tab button draws a ring in the accent colour.
    EXPECT_TRUE(studio.view->tabButton(LinkStudioTab::companion)->styleSheet().contains(QStringLiteral(":focus")));
}

// At the window's minimum width, in both languages, the devices tab with a ready device
// selected and a transfer running needs no sideways scrolling and cuts no text off.
TEST(MainLinkStudioView, TheDevicesTabFitsTheNarrowestWindowWithoutSidewaysScrolling) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    // The fake push prints one progress line and then sleeps for 30 s, so the transfer stays in
    // progress for the whole layout check.
    world.fake.script({"-s", "PIXEL7", "push"}, "printf '[ 12%%] /sdcard/Download/x\\n'\nexec sleep 30\n");
    auto& model = testing::startWithDevices(world, testing::readyAndUnauthorizedListing(), 2);
    model.setSelectedAndroidSerial(std::string("PIXEL7"));
    MainLinkStudioView view(model, QuorProductPalette::rovuVuzez().accentColor);
    // 1020×680 is the window's minimum size; everything below must fit within that width.
    view.resize(1020, 680);
    view.show();
    // A long file name puts the widest likely text into the transfer card.
    model.pushFiles({world.dir.write("a-rather-long-file-name-for-the-narrow-window.bin", "x")},
                    *model.selectedAndroidDevice());
    for (const auto language : {QuorLanguage::en, QuorLanguage::tr}) {
        model.setLanguage(language);
        // The tab rebuilds its sections on the next turns of the event loop, then lays them out.
        DevicesMirrorTabView* tab = nullptr;
        QScrollArea* scroll = nullptr;
        // Each call flushes deferred deletes first, so a tab replaced by a language switch is not
        // found by mistake.
        const auto settled = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The devices view may be nested in the current tab widget or be that widget itself;
            // both are tried.
            tab = view.currentTabView()->findChild<DevicesMirrorTabView*>();
            if (!tab) tab = qobject_cast<DevicesMirrorTabView*>(view.currentTabView());
            scroll = tab ? tab->findChild<QScrollArea*>() : nullptr;
            // The page counts as settled once the transfer card and the quick-actions card exist
            // and the content's minimum width fits the viewport.
            return scroll && tab->transferCard() && tab->findChild<QWidget*>(QStringLiteral("quickActionsAndFilesCard")) &&
                   scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width();
        };
        // The wait's result is ignored; after a further 60 ms spin the assertion re-checks and
        // reports the width the page needs, or -1 if no scroll area was found.
        waitUntil(settled, std::chrono::seconds(3));
        testing::spin(std::chrono::milliseconds(60));
        ASSERT_TRUE(settled()) << static_cast<int>(language) << ": the page needs "
                               << (scroll ? scroll->widget()->minimumSizeHint().width() : -1) << " px";
        // A horizontal scrollbar maximum of 0 means no sideways scrolling is possible.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
            << static_cast<int>(language) << ": the page is wider than the window by "
            << scroll->horizontalScrollBar()->maximum() << " px";
        // Layout passes may still be pending on a busy machine; a cut text that stays is a fault.
        waitUntil([&] { return testing::auditView(tab).empty(); }, std::chrono::seconds(3));
        EXPECT_EQ(testing::auditView(tab), std::vector<std::string>{}) << static_cast<int>(language);
    }
    // Cancelling the transfer ends the sleeping fake process before the world is torn down.
    model.cancelTransfer();
    EXPECT_TRUE(waitUntil([&] { return !model.isTransferring(); }));
}

}  // namespace
}  // namespace corvane
