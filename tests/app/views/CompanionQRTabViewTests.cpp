/*
 * Tests the companion QR tab view against a view model started inside a StudioWorld, so every
 * check runs through the real view model and the world's fake pasteboard and file-reveal record.
 * Most tests build a CompanionTab, then drive the view with clicks, drag events or view-model
 * calls. Each test then checks both the widgets and the model's state. The two static detail
 * formatters are tested alone without a view. The last test fills a model with a peer, a queued
 * file and a transfer before saving screenshots.
 */
#include "app/views/CompanionQRTabView.hpp"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include "ViewTestSupport.hpp"
#include "kit/ui/QuorElidedLabel.hpp"
#include "app/views/QRCodeImageView.hpp"
#include "app/views/ViewRowList.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::child;
using testing::StudioWorld;
using testing::waitUntil;

// Only size and hash vary, so the detail rows below can test those two fields while id, name and
// path stay fixed.
LinkSharedFileItem sharedFile(std::int64_t size, std::string hash) {
    return LinkSharedFileItem("0123456789ab", "photo.jpg", "/tmp/photo.jpg", size, std::move(hash), {});
}

// The record is always 1500 bytes from "Pixel 8" with a random id and the current time; the tests
// choose the saved path, the optional hash and the verified flag.
LinkFileTransferRecord transfer(std::string path, std::optional<std::string> hash, bool verified) {
    return LinkFileTransferRecord(Uuid::random(), "scan.pdf", std::move(path), 1500, "Pixel 8",
                                  TransferDirection::phoneToMac, std::move(hash), verified,
                                  std::chrono::system_clock::now());
}

// Shows a companion tab on a freshly started world; the view is given a fixed 1160 by 760 size and
// shown, so visibility checks reflect real layout.
struct CompanionTab {
    // Off by default, so the server begins stopped. The setting is written before world.start() so
    // the started model sees it.
    explicit CompanionTab(bool autoStart = false) {
        world.settings.autoStartServer = autoStart;
        model = &world.start();
        view = std::make_unique<CompanionQRTabView>(*model, testing::testAccent());
        view->resize(1160, 760);
        view->show();
    }
    // Declared first so it is built before the view and, because members are destroyed in reverse
    // order, outlives the view and model pointer.
    StudioWorld world;
    LinkStudioViewModel* model = nullptr;
    std::unique_ptr<CompanionQRTabView> view;
};

// Worked examples: 1500 bytes become "1.5 KB", and a 64-character hash is cut to its first 12
// characters plus an ellipsis. A hash shorter than that ("abc") is shown whole, still followed by
// the ellipsis.
TEST(CompanionQRTabView, FileDetailsShowSizeAndHashPrefix) {
    struct Row {
        std::int64_t size;
        std::string hash;
        const char* expected;
    };
    // An empty hash still prints the "SHA-256" label, followed by the ellipsis alone.
    for (const Row& row : {Row{1500, std::string(64, 'a'), "1.5 KB \u00B7 SHA-256 aaaaaaaaaaaa\u2026"},
                           Row{999, "", "999 B \u00B7 SHA-256 \u2026"},  // the file could not be hashed
                           Row{0, "abc", "0 B \u00B7 SHA-256 abc\u2026"}})
        EXPECT_EQ(CompanionQRTabView::sharedFileDetail(sharedFile(row.size, row.hash)), QString::fromUtf8(row.expected));

    // Transfer details use an 8-character hash prefix, while shared-file details use 12
    // characters.
    EXPECT_EQ(CompanionQRTabView::transferDetail(transfer("/x", "0123456789abcdef", true)),
              QString::fromUtf8("Pixel 8 \u00B7 1.5 KB \u00B7 SHA 01234567"));
    // Without a hash the SHA part is left out entirely, leaving just the device and size.
    EXPECT_EQ(CompanionQRTabView::transferDetail(transfer("/x", std::nullopt, false)),
              QString::fromUtf8("Pixel 8 \u00B7 1.5 KB"));
}

// Pairing URL and PIN are shown even while stopped; only the QR code and portal preview wait for a
// running server.
TEST(CompanionQRTabView, StoppedServerShowsPlaceholderAndNoPreviewUntilStarted) {
    CompanionTab tab;
    auto& view = *tab.view;
    auto* toggle = child(view, "serverToggleButton");
    auto* preview = child(view, "previewPortalButton");
    auto* stopped = child<QLabel>(view, "serverStoppedLabel");
    auto* qr = view.findChild<QRCodeImageView*>();
    ASSERT_TRUE(toggle && preview && stopped && qr);
    EXPECT_EQ(toggle->text(), "Start");
    EXPECT_EQ(stopped->text(), "Server Stopped");
    EXPECT_TRUE(stopped->isVisible());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(qr->isVisible());
    EXPECT_EQ(child<QLineEdit>(view, "pairingURLField")->text().toStdString(), tab.model->pairingURLString());
    EXPECT_EQ(child<QLabel>(view, "pairingPINLabel")->text(), StudioWorld::pin);

    // The server state is asserted straight after the click with no waiting, so starting and
    // stopping take effect synchronously.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(tab.model->isServerRunning());
    EXPECT_EQ(toggle->text(), "Stop");
    EXPECT_FALSE(stopped->isVisible());
    EXPECT_TRUE(preview->isVisible());
    ASSERT_TRUE(qr->isVisible());
    // Drawn one to one: the view's image is the view model's code, pixel for pixel.
    const auto& code = *tab.model->pairingQRImage();
    // The image width equals the code's module count, so the code is drawn at one pixel per
    // module; the loop samples every 7th row and 5th column against isDark.
    ASSERT_EQ(qr->image().width(), code.size);
    for (int y = 0; y < code.size; y += 7)
        for (int x = 0; x < code.size; x += 5)
            ASSERT_EQ(qr->image().pixel(x, y) == qRgb(0, 0, 0), code.isDark(x, y)) << x << "," << y;

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(tab.model->isServerRunning());
    EXPECT_TRUE(stopped->isVisible());
    EXPECT_FALSE(preview->isVisible());
}

// Copying must put the URL on the pasteboard together with the secret hint type among its types.
TEST(CompanionQRTabView, CopyURLIsASecretCopyAndRotatingChangesThePIN) {
    CompanionTab tab;
    QTest::mouseClick(child(*tab.view, "copyPairingURLButton"), Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText, tab.model->pairingURLString());
    const auto& types = tab.world.pasteboard->currentTypes;
    EXPECT_NE(std::find(types.begin(), types.end(), LinkPasteboard::secretHintType), types.end());

    // Rotation writes a new PIN into the model's settings, and the label must follow it without
    // any extra refresh.
    QTest::mouseClick(child(*tab.view, "rotatePINButton"), Qt::LeftButton);
    EXPECT_NE(tab.model->settings().pairingPIN, StudioWorld::pin);
    EXPECT_EQ(child<QLabel>(*tab.view, "pairingPINLabel")->text().toStdString(), tab.model->settings().pairingPIN);
}

// Drags carrying plain text are refused, while drags carrying file URLs highlight the queue card
// through a non-empty style sheet. A drop adds the file to the model's shared queue, and the
// remove button takes it out again.
TEST(CompanionQRTabView, FilesDroppedOnTheQueueAreOfferedWhileTheCardIsHighlighted) {
    CompanionTab tab;
    auto& view = *tab.view;
    auto* card = view.sharedFilesQueueCard();
    const auto file = tab.world.dir.write("offer/report.pdf", "report body");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QMimeData text;
    text.setText("not a file");
    const QPoint inside = card->rect().center();

    // A text-only drag must be refused and must leave the highlight off.
    QDragEnterEvent textEnter(inside, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    EXPECT_FALSE(view.ui().isShareDropTargeted());

    QDragEnterEvent enter(inside, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view.ui().isShareDropTargeted());
    EXPECT_FALSE(card->styleSheet().isEmpty());
    QDragLeaveEvent leave;
    QApplication::sendEvent(card, &leave);
    EXPECT_FALSE(view.ui().isShareDropTargeted());
    EXPECT_TRUE(card->styleSheet().isEmpty());

    // Enter is sent again because the leave event cleared the targeted state; the drop then has to
    // clear it once more.
    QApplication::sendEvent(card, &enter);
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(view.ui().isShareDropTargeted());
    // The queue entry arrives later than the drop, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return tab.model->sharedFiles().size() == 1; }));

    auto* list = child<ViewRowList>(view, "sharedFilesList");
    ASSERT_EQ(list->rowCount(), 1);
    auto* name = list->row(0)->findChild<QuorElidedLabel*>();
    EXPECT_EQ(name->fullText(), "report.pdf");
    const auto& item = tab.model->sharedFiles()[0];
    EXPECT_EQ(list->row(0)->findChild<QLabel*>("sharedFileDetail")->text(), CompanionQRTabView::sharedFileDetail(item));
    // A full SHA-256 digest is 64 hex characters.
    EXPECT_EQ(item.sha256Hex.size(), 64u);

    QTest::mouseClick(list->row(0)->findChild<QPushButton*>("removeSharedFileButton"), Qt::LeftButton);
    EXPECT_TRUE(tab.model->sharedFiles().empty());
    EXPECT_EQ(list->rowCount(), 0);

    // A tab created anew starts without the highlight.
    QApplication::sendEvent(card, &enter);
    // The old card was just entered and is highlighted; a new view on the same model still starts
    // unhighlighted, so the flag lives in each view's own UI state.
    CompanionQRTabView fresh(*tab.model, testing::testAccent());
    EXPECT_FALSE(fresh.ui().isShareDropTargeted());
}

// The reveal button records the saved file's path with a true flag. "Open Downloads" records the
// download directory from the model's settings.
TEST(CompanionQRTabView, TransferLogRowsRevealTheirFiles) {
    CompanionTab tab;
    const auto saved = tab.world.dir.write("Downloads/scan.pdf", "pdf");
    tab.model->handleIncomingPhoneUpload(transfer(saved.string(), "0123456789abcdef", true));
    auto* list = child<ViewRowList>(*tab.view, "transferList");
    ASSERT_EQ(list->rowCount(), 1);
    auto* reveal = list->row(0)->findChild<QPushButton*>("revealTransferButton");
    EXPECT_EQ(reveal->accessibleName(), "Show in the file manager");
    QTest::mouseClick(reveal, Qt::LeftButton);
    ASSERT_EQ(tab.world.revealed.size(), 1u);
    EXPECT_EQ(tab.world.revealed[0], std::make_pair(saved, true));

    QTest::mouseClick(child(*tab.view, "openDownloadsButton"), Qt::LeftButton);
    ASSERT_EQ(tab.world.revealed.size(), 2u);
    EXPECT_EQ(tab.world.revealed[1].first, std::filesystem::path(tab.model->settings().downloadDirectory));
}

// Recording one peer updates the count label and adds a row to both the peer list and the recently
// paired list.
TEST(CompanionQRTabView, PeersAndRecentlyPairedDevicesAreListed) {
    CompanionTab tab;
    EXPECT_EQ(child<QLabel>(*tab.view, "peerCountLabel")->text(), "0");
    tab.model->recordCompanionPeer(CompanionPeer("pixel@10.0.0.7", "Pixel", "Android", "10.0.0.7",
                                                 std::chrono::system_clock::now()));
    EXPECT_EQ(child<QLabel>(*tab.view, "peerCountLabel")->text(), "1");
    EXPECT_EQ(child<ViewRowList>(*tab.view, "peerList")->rowCount(), 1);
    EXPECT_EQ(child<ViewRowList>(*tab.view, "recentlyPairedList")->rowCount(), 1);
}

// Push takes the current PC clipboard into history as macToPhone. Pull writes the phone's entry to
// the pasteboard, even though the user copied something else in between.
TEST(CompanionQRTabView, ClipboardBridgePushesThePCClipboardAndPullsThePhones) {
    CompanionTab tab;
    tab.world.pasteboard->userCopies("desk note");
    QTest::mouseClick(child(*tab.view, "pushClipboardButton"), Qt::LeftButton);
    ASSERT_EQ(tab.model->clipboardHistory().size(), 1u);
    EXPECT_EQ(tab.model->clipboardHistory()[0].text, "desk note");
    EXPECT_EQ(tab.model->clipboardHistory()[0].direction, ClipboardDirection::macToPhone);

    tab.model->handleIncomingPhoneClipboard(ClipboardSyncEntry(Uuid::random(), "from the phone", "Pixel 8",
                                                               ClipboardDirection::phoneToMac, "",
                                                               std::chrono::system_clock::now()));
    tab.world.pasteboard->userCopies("something else");
    QTest::mouseClick(child(*tab.view, "pullClipboardButton"), Qt::LeftButton);
    EXPECT_EQ(tab.world.pasteboard->currentText, "from the phone");
}

// The labels change immediately after setLanguage, with no settling step.
TEST(CompanionQRTabView, LanguageSwitchRetitlesAtOnce) {
    CompanionTab tab;
    tab.model->setLanguage(QuorLanguage::tr);
    EXPECT_EQ(child(*tab.view, "serverToggleButton")->text(), "Başlat");
    EXPECT_EQ(child<QLabel>(*tab.view, "serverStoppedLabel")->text(), "Sunucu Kapalı");
    EXPECT_EQ(child(*tab.view, "pushClipboardButton")->text(), "PC \u2192 Telefon");
    EXPECT_EQ(child(*tab.view, "addFilesButton")->text(), "Dosya Ekle");
    tab.model->setLanguage(QuorLanguage::en);
    EXPECT_EQ(child(*tab.view, "pullClipboardButton")->text(), "Pull Phone \u2192 PC");
}

// A peer, a 180000-byte queued file and a verified transfer fill every section before screenshots
// are taken; the queue fills later, so the test waits for it.
TEST(CompanionQRTabView, Screenshots) {
    StudioWorld world;
    auto& model = world.start();
    model.recordCompanionPeer(CompanionPeer("iphone@192.168.1.23", "Deniz's iPhone", "iOS Safari", "192.168.1.23",
                                            std::chrono::system_clock::now()));
    const auto file = world.dir.write("offer/Quarterly report 2026.pdf", std::string(180000, 'x'));
    model.addFilesToPhoneDownloadQueue({file});
    ASSERT_TRUE(waitUntil([&] { return model.sharedFiles().size() == 1; }));
    model.handleIncomingPhoneUpload(transfer(world.dir.write("Downloads/scan.pdf", "pdf").string(), "0123456789abcdef", true));
    // Each screenshot view is created with the given host as its Qt parent.
    testing::saveTabScreenshots(model, "companion", [&](QWidget* host) {
        return new CompanionQRTabView(model, testing::testAccent(), host);
    });
}

}  // namespace
}  // namespace corvane
