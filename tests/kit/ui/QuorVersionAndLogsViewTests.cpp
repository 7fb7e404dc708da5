/*
 * Tests the version-and-logs view and its badge button against a real logger that writes into a
 * temporary folder. The fixture logs four lines of rising level. Its views read their language
 * through a lambda over a member, so a test changes language by assigning that member and calling
 * retranslate. Release history comes from a JSON-lines file under the view's resources folder, or
 * from the records passed in when that file is absent. The tests check the filter, copy, refresh,
 * clear and folder buttons against the logger's own state, the badge texts in both languages, and
 * a layout audit with screenshots.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kit/TempDir.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorVersionAndLogsView.hpp"
#include "kit/ui/QuorVersionBadge.hpp"
#include "kit/ui/QuorVersionBadgeButton.hpp"
#include "kit/ui/WidgetChecks.hpp"

namespace corvane {
namespace {

using testing::TempDir;

// Only labels that would show if root were shown are collected, so a text that is present but
// hidden does not count. This also works while root itself is not on screen.
QStringList labelTexts(const QWidget& root) {
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root)) texts << label->text();
    return texts;
}

// This is the one record given as fallback history by default; the history test expects its
// summary once the resources file is gone.
QuorReleaseLogRecord fallbackRecord() {
    QuorReleaseLogRecord record;
    record.timestamp = "2026-11-22T14:00:00Z";
    record.app = "Corvane";
    record.summary = "Fallback release.";
    record.details = {"First detail."};
    return record;
}

class QuorVersionAndLogsViewTest : public ::testing::Test {
protected:
    // One entry per level, oldest first, lets the filter test count rows: four for all levels, two
    // for warn and above.
    QuorVersionAndLogsViewTest() {
        logger->log(QuorLogLevel::debug, "lifecycle", "debug line");
        logger->log(QuorLogLevel::info, "adb", "info line");
        logger->log(QuorLogLevel::warn, "companion", "warn line");
        logger->log(QuorLogLevel::error, "display", "error line");
    }

    // The language lambda captures this, so later writes to language take effect at the next
    // retranslate. The close callback only bumps a counter. Each view looks for release records
    // under the resources subfolder of the temporary directory, which holds nothing unless a test
    // writes there.
    std::unique_ptr<QuorVersionAndLogsView> makeView(std::vector<QuorReleaseLogRecord> fallback = {fallbackRecord()}) {
        auto view = std::make_unique<QuorVersionAndLogsView>("Corvane", QuorAppVersion{"1.2.3", "45"}, logger,
                                                             QuorProductPalette::rovuVuzez().accentColor,
                                                             [this] { return language; }, std::move(fallback),
                                                             [this] { ++closes; });
        view->setResourcesDirectory(dir.path() / "resources");
        return view;
    }

    TempDir dir;
    // The logger is shared between the fixture and every view, so entries logged here show up in
    // the view, and clearing from the view empties the logger itself.
    std::shared_ptr<QuorAppLogger> logger = std::make_shared<QuorAppLogger>("Corvane", dir.path() / "logs", 1 << 20, 2, nullptr);
    QuorLanguage language = QuorLanguage::en;
    int closes = 0;
};

// The badge prefixes v to the short version and appends the build in parentheses only when its
// second argument is true.
TEST(QuorVersionBadge, ShowsTheShortVersionAndTheBuildWhenAsked) {
    const QuorAppVersion version{"1.2.3", "45"};
    EXPECT_EQ(QuorVersionBadge(version, false).text(), "v1.2.3");
    EXPECT_EQ(QuorVersionBadge(version, true).text(), "v1.2.3 (45)");
}

// The button's badge shows only the short version, while its tooltip carries the build too.
TEST_F(QuorVersionAndLogsViewTest, BadgeButtonTellsWhatItOpensAndOpensTheViewInADialog) {
    QWidget host;
    auto* button = new QuorVersionBadgeButton("Corvane", QuorAppVersion{"1.2.3", "45"}, logger,
                                              QuorProductPalette::rovuVuzez().accentColor, [this] { return language; },
                                              false, &host);
    host.show();
    EXPECT_EQ(button->toolTip(), "Version v1.2.3 (45) — Click to view Release History & Logs");
    EXPECT_EQ(button->badge()->text(), "v1.2.3");
    // The button must be at least as wide as the badge asks, or the badge text would be cut.
    EXPECT_GE(button->width(), button->badge()->sizeHint().width());
    testing::saveScreenshot(*button, QStringLiteral("version-badge-button"));
    // Switching to Turkish before the click checks that both the tooltip and the dialog opened
    // afterwards use the language of that moment.
    language = QuorLanguage::tr;
    button->retranslate();
    EXPECT_EQ(button->toolTip(), "Sürüm v1.2.3 (45) — Sürüm Geçmişi ve Logları görmek için tıklayın");

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(button->dialog(), nullptr);
    ASSERT_NE(button->dialogView(), nullptr);
    EXPECT_TRUE(button->dialog()->isVisible());
    EXPECT_TRUE(labelTexts(*button->dialogView()).contains("Sürüm & Loglar"));
    auto* close = button->dialogView()->findChild<QPushButton*>("closeButton");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Kapat");
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing defers the dialog's deletion; flushing deferred deletes here is what lets dialog()
    // report null on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button->dialog(), nullptr);
}

TEST_F(QuorVersionAndLogsViewTest, ReleaseHistoryIsNewestFirstWithFallbackAndEmptyState) {
    // There are three records: one for this app, one for another app, and one whose app name
    // differs only in case and has no version or build. The view keeps two of them, so the app
    // match ignores case and orders records newest first by timestamp.
    dir.write("resources/release-log.jsonl",
              R"({"timestamp":"2026-01-01T10:00:00Z","app":"Corvane","toVersion":"0.1.0","toBuild":1,"summary":"first"})"
              "\n"
              R"({"timestamp":"2026-02-01T10:00:00Z","app":"Other","toVersion":"9.9.9","summary":"not ours"})"
              "\n"
              R"({"timestamp":"2026-03-01T10:00:00Z","app":"corvane","summary":"second","details":["a detail"],)"
              R"("summary_i18n":{"tr":"ikinci"}})"
              "\n");
    auto view = makeView();
    ASSERT_EQ(view->releases().size(), 2u);
    EXPECT_EQ(view->releases()[0].summary, "second");
    EXPECT_EQ(view->releases()[1].summary, "first");
    const QStringList texts = labelTexts(*view);
    EXPECT_TRUE(texts.contains("1.0.0"));  // the defaults of a record without them
    EXPECT_TRUE(texts.contains("Build 100"));
    EXPECT_TRUE(texts.contains("2026-03-01"));
    EXPECT_TRUE(texts.contains("•  a detail"));
    // Label order follows release order, so the newer summary's label comes first.
    EXPECT_LT(texts.indexOf("second"), texts.indexOf("first"));
    language = QuorLanguage::tr;
    view->retranslate();
    // The summary_i18n entry replaces the plain summary once the language is Turkish.
    EXPECT_TRUE(labelTexts(*view).contains("ikinci"));

    // Removing the file and reloading makes the view fall back to the records given at
    // construction, here the single default one.
    std::filesystem::remove(dir.path() / "resources/release-log.jsonl");
    view->reloadAll();
    ASSERT_EQ(view->releases().size(), 1u);
    EXPECT_TRUE(labelTexts(*view).contains("Fallback release."));

    language = QuorLanguage::en;
    // With an empty fallback and no file, the view shows its empty-state text instead of any
    // release.
    auto bare = makeView({});
    EXPECT_TRUE(bare->releases().empty());
    EXPECT_TRUE(labelTexts(*bare).contains("No release log records found for this build."));
}

TEST_F(QuorVersionAndLogsViewTest, TheLevelFilterCopyAndClearWorkOnTheLogger) {
    auto view = makeView();
    auto* list = view->findChild<QTreeWidget*>("entryList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(view->entries().size(), 4u);
    EXPECT_EQ(list->topLevelItemCount(), 4);

    auto* filter = view->findChild<QComboBox*>("levelFilter");
    EXPECT_EQ(filter->itemText(0), "All");
    // Emitting activated does what a user's choice would. Index 2 keeps the warn and error lines
    // and drops debug and info.
    emit filter->activated(2);  // WARN+
    EXPECT_EQ(view->selectedMinLevel(), QuorLogLevel::warn);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QTreeWidgetItem* newest = list->topLevelItem(0);
    const QTreeWidgetItem* other = list->topLevelItem(1);
    // The test does not rely on the order of the two rows; it finds the warn row by its level
    // column.
    const QTreeWidgetItem* warnRow = newest->text(1) == "WARN" ? newest : other;
    EXPECT_EQ(warnRow->text(2), "companion");
    EXPECT_EQ(warnRow->text(3), "warn line");
    // Column 0 holds the eight-character clock part of the entry's timestamp, for example
    // 09:15:42.
    EXPECT_EQ(warnRow->text(0).size(), 8);
    EXPECT_EQ(warnRow->text(0).toStdString(), QuorVersionAndLogsView::entryTime(view->entries().front().timestamp));

    auto* copy = view->findChild<QPushButton*>("copyButton");
    EXPECT_EQ(copy->text(), "Copy");
    QTest::mouseClick(copy, Qt::LeftButton);
    // The clipboard must match the logger's own plain-text export at the selected level, capped at
    // 250 entries.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), logger->exportPlainText(250, QuorLogLevel::warn));
    EXPECT_TRUE(QApplication::clipboard()->text().contains("error line"));
    EXPECT_FALSE(QApplication::clipboard()->text().contains("info line"));
    // The label turns to a confirmation and reverts after copiedMilliseconds; retranslating
    // meanwhile keeps the confirmed state but in the new language.
    EXPECT_EQ(copy->text(), "Copied");
    language = QuorLanguage::tr;
    view->retranslate();
    EXPECT_EQ(copy->text(), "Kopyalandı");
    // The extra 100 ms gives the reset timer room to fire before the check.
    QTest::qWait(QuorVersionAndLogsView::copiedMilliseconds + 100);
    EXPECT_EQ(copy->text(), "Kopyala");

    // Refresh re-reads the logger: the new error joins the two earlier warn-and-above entries,
    // giving three rows.
    logger->log(QuorLogLevel::error, "display", "later error");
    QTest::mouseClick(view->findChild<QPushButton*>("refreshButton"), Qt::LeftButton);
    EXPECT_EQ(list->topLevelItemCount(), 3);

    // Clear empties the logger, not just the list, and the empty-state text then appears in the
    // current language.
    QTest::mouseClick(view->findChild<QPushButton*>("clearButton"), Qt::LeftButton);
    EXPECT_TRUE(view->entries().empty());
    EXPECT_TRUE(logger->recentEntries(10, QuorLogLevel::debug).empty());
    EXPECT_TRUE(labelTexts(*view).contains("Filtreye uyan çalışma logu henüz yok."));
}

// The folder button makes the log folder and hands it to the host's opener.
TEST_F(QuorVersionAndLogsViewTest, TheFolderButtonOpensTheLogFolderThroughTheHost) {
    auto view = makeView();
    std::vector<std::filesystem::path> opened;
    view->setFolderOpener([&](const std::filesystem::path& folder) { opened.push_back(folder); });
    // Deleting the log folder first shows that the button creates it before passing the path to
    // the opener.
    std::filesystem::remove_all(logger->logDirectory());
    QTest::mouseClick(view->findChild<QPushButton*>("folderButton"), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{logger->logDirectory()});
    EXPECT_TRUE(std::filesystem::is_directory(logger->logDirectory()));
}

// Together the cases fix the extraction. The time after the T is taken without fractions. Input
// without a date gives its first eight characters. A short tail after the T is returned as is.
// Empty input gives empty output.
TEST(QuorVersionAndLogsView, EntryTimeIsTheClockPartOfTheTimestamp) {
    EXPECT_EQ(QuorVersionAndLogsView::entryTime("2026-12-13T09:15:42.123Z"), "09:15:42");
    EXPECT_EQ(QuorVersionAndLogsView::entryTime("09:15:42 and more"), "09:15:42");
    EXPECT_EQ(QuorVersionAndLogsView::entryTime("2026-12-13T09"), "09");
    EXPECT_EQ(QuorVersionAndLogsView::entryTime(""), "");
}

// Each pass builds a styled background holding a resizable scroll area around the view, at a fixed
// size. The audit must find no cut-off or misplaced text in either language.
TEST_F(QuorVersionAndLogsViewTest, ScreenshotsInBothLanguagesShowEveryTextWhole) {
    for (const QuorLanguage shown : {QuorLanguage::en, QuorLanguage::tr}) {
        language = shown;
        QuorGroundBackground ground;
        ground.setStyleSheet(quorStyleSheet(QuorProductPalette::rovuVuzez().accentColor));
        auto* layout = new QVBoxLayout(&ground);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(&ground);
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        // release hands the view to the scroll area, which deletes it together with ground at the
        // end of each pass.
        auto* view = makeView().release();
        scroll->setWidget(view);
        ground.resize(680, 760);
        ground.show();
        QCoreApplication::processEvents();
        // The language's raw value is streamed into the failure message so that a failure names
        // the language it happened in.
        EXPECT_EQ(testing::auditView(view), std::vector<std::string>{}) << shown.rawValue();
        const QString path = testing::saveScreenshot(ground, QStringLiteral("version-and-logs-") +
                                                                 QString::fromLatin1(shown.rawValue().data()));
        EXPECT_TRUE(QFile::exists(path));
    }
}

}  // namespace
}  // namespace corvane
