// The question a sharing link puts to the person, and what counts as the person being
// at work in Corvane when a link arrives.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "StudioTestSupport.hpp"
#include "app/LinkURLConfirmation.hpp"
#include "app/LinkUserInteractionMonitor.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Returns nullptr and records a non-fatal failure naming the text when no button matches it, so
// callers must check the result before clicking.
QPushButton* buttonNamed(QMessageBox& dialog, const QString& text) {
    for (auto* button : dialog.buttons())
        if (button->text() == text) return qobject_cast<QPushButton*>(button);
    ADD_FAILURE() << text.toStdString();
    return nullptr;
}

TEST(LinkURLConfirmation, NamesWhatWillHappenAndAnswersOnce) {
    std::vector<bool> answers;
    // The QPointer becomes null once the dialog is deleted, which is how the test sees that the
    // dialog has closed itself.
    QPointer<QMessageBox> dialog = LinkURLConfirmation::ask(LinkURLCommand::displayStart(), QuorLanguage::en,
                                                            [&](bool allowed) { answers.push_back(allowed); });
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->text(), "A link asks Corvane to share this PC's screen on your network. Allow?");
    EXPECT_EQ(dialog->textFormat(), Qt::PlainText);
    auto* deny = buttonNamed(*dialog, "Don't Allow");
    ASSERT_NE(deny, nullptr);
    EXPECT_EQ(dialog->defaultButton(), deny) << "Enter must not share the screen";
    QTest::mouseClick(deny, Qt::LeftButton);
    testing::waitUntil([&] { return dialog.isNull(); });
    EXPECT_TRUE(dialog.isNull());
    // A single answer per dialog: the refusal is reported once.
    EXPECT_EQ(answers, std::vector<bool>{false});

    answers.clear();
    dialog = LinkURLConfirmation::ask(LinkURLCommand::clipboardPush(), QuorLanguage::tr,
                                      [&](bool allowed) { answers.push_back(allowed); });
    EXPECT_EQ(dialog->text().toStdString(),
              "Bir bağlantı Corvane'dan bu PC'nin panosunu ağ üzerinden telefonlarınıza göndermesini istiyor. İzin "
              "verilsin mi?");
    QTest::mouseClick(buttonNamed(*dialog, QString::fromUtf8("İzin Ver")), Qt::LeftButton);
    testing::waitUntil([&] { return dialog.isNull(); });
    EXPECT_EQ(answers, std::vector<bool>{true});

    // Closed some other way (the application ends): no.
    answers.clear();
    dialog = LinkURLConfirmation::ask(LinkURLCommand::pair(), QuorLanguage::en, [&](bool allowed) { answers.push_back(allowed); });
    // Deleting the dialog without a click still reports exactly one refusal.
    delete dialog.data();
    EXPECT_EQ(answers, std::vector<bool>{false});
}

// Within each language the four sharing commands give four different questions, and toggling the
// display asks the same question as starting it.
TEST(LinkURLConfirmation, EachSharingCommandHasItsOwnQuestion) {
    const std::vector<LinkURLCommand> sharing = {LinkURLCommand::displayStart(), LinkURLCommand::clipboardPush(),
                                                 LinkURLCommand::clipboardPull(), LinkURLCommand::pair()};
    for (const auto language : {QuorLanguage::en, QuorLanguage::tr}) {
        std::set<std::string> questions;
        for (const auto& command : sharing) questions.insert(LinkURLConfirmation::question(command, language));
        EXPECT_EQ(questions.size(), sharing.size());
        EXPECT_EQ(LinkURLConfirmation::question(LinkURLCommand::displayToggle(), language),
                  LinkURLConfirmation::question(LinkURLCommand::displayStart(), language));
    }
}

TEST(LinkUserInteractionMonitor, ARecentClickInAnActiveCorvaneWindowCounts) {
    // A hand-advanced fake clock, started an hour past the clock's epoch.
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    LinkUserInteractionMonitor monitor(5s, [&] { return now; });
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(monitor.isInteracting()) << "active, but nobody clicked";

    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_TRUE(monitor.isInteracting());
    // Exactly five seconds after the click still counts, and one millisecond more does not, so the
    // limit is inclusive.
    now += 5s;
    EXPECT_TRUE(monitor.isInteracting());
    now += 1ms;
    EXPECT_FALSE(monitor.isInteracting()) << "the click is too old";

    // A key press counts as well as a click.
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_TRUE(monitor.isInteracting());
    window.hide();
    ASSERT_TRUE(testing::waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    // Input counts only while a Corvane window is active; once none is, it stops counting.
    EXPECT_FALSE(monitor.isInteracting()) << "no Corvane window is active";
}

// Clicks and key presses inside a link's confirmation dialog, even while it is active, never count
// as work in Corvane.
TEST(LinkUserInteractionMonitor, AnsweringALinksQuestionIsNotWorkInCorvane) {
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    LinkUserInteractionMonitor monitor(5s, [&] { return now; });
    QPointer<QMessageBox> dialog =
        LinkURLConfirmation::ask(LinkURLCommand::displayStart(), QuorLanguage::en, [](bool) {});
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::mouseClick(dialog, Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Tab);
    EXPECT_FALSE(monitor.isInteracting());
    QTest::mouseClick(buttonNamed(*dialog, "Don't Allow"), Qt::LeftButton);
    EXPECT_FALSE(monitor.isInteracting());
    testing::waitUntil([&] { return dialog.isNull(); });
}

}  // namespace
}  // namespace corvane
