/*
 * Tests QuorLanguagePicker, a labelled combo box with a system item, a divider and every language.
 * Choosing an entry stores the preference, reports it to the host's callback and retitles the
 * picker. SetUp and TearDown reset the global current language to English, so no test leaks its
 * choice into the next.
 */
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include "kit/localization/QuorLanguage.hpp"
#include "kit/ui/QuorLanguagePicker.hpp"

namespace corvane {
namespace {

class QuorLanguagePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuorLanguage::setCurrent(QuorLanguage::en);
        // The callback records each choice and feeds it back to the getter, as a host would.
        picker = std::make_unique<QuorLanguagePicker>([this] { return language; }, [this](QuorLanguage chosen) {
            selected.push_back(chosen);
            language = chosen;
        });
    }
    void TearDown() override { QuorLanguage::setCurrent(QuorLanguage::en); }

    int indexOf(const QComboBox* combo, const QString& text) { return combo->findText(text, Qt::MatchExactly); }

    QuorLanguage language = QuorLanguage::en;
    std::vector<QuorLanguage> selected;
    std::unique_ptr<QuorLanguagePicker> picker;
};

TEST_F(QuorLanguagePickerTest, ListsTheSystemItemADividerAndEveryLanguage) {
    QComboBox* combo = picker->comboBox();
    // The two extra rows are the system item and the divider.
    ASSERT_EQ(combo->count(), 2 + static_cast<int>(QuorLanguage::caseCount));
    EXPECT_TRUE(combo->itemText(0).startsWith("System Language ("));
    EXPECT_TRUE(combo->itemText(1).isEmpty());  // the divider
    EXPECT_EQ(combo->currentText(), "English");
    EXPECT_EQ(picker->findChild<QLabel*>()->text(), "Language");
}

TEST_F(QuorLanguagePickerTest, ChoosingALanguageStoresAndReportsItAndRetitles) {
    QComboBox* combo = picker->comboBox();
    // Emitting `activated` stands for the user's choice. The row is found by its exact text.
    emit combo->activated(indexOf(combo, "Türkçe (Turkish)"));
    EXPECT_EQ(selected, std::vector<QuorLanguage>{QuorLanguage::tr});
    EXPECT_EQ(QuorLanguage::storedPreferenceCode(), "tr");
    EXPECT_EQ(picker->findChild<QLabel*>()->text(), "Dil");
    EXPECT_TRUE(combo->itemText(0).startsWith("Sistem Dili ("));
    EXPECT_EQ(combo->currentText(), "Türkçe (Turkish)");
}

// The host mirrors each choice into the current language with `setCurrent`. The stored preference
// must still stay "system", and the picker must keep following the system.
TEST_F(QuorLanguagePickerTest, ChoosingTheSystemKeepsSystemStoredThoughTheHostStoresTheLanguage) {
    QuorLanguagePicker hosted([this] { return language; }, [this](QuorLanguage chosen) {
        language = chosen;
        QuorLanguage::setCurrent(chosen);  // a host that mirrors the language into its own state
    });
    emit hosted.comboBox()->activated(0);
    EXPECT_EQ(QuorLanguage::storedPreferenceCode(), "system");
    EXPECT_TRUE(hosted.state().isFollowingSystem());
    EXPECT_EQ(language, QuorLanguage::systemResolved());
    EXPECT_EQ(hosted.comboBox()->currentIndex(), 0);
}

}  // namespace
}  // namespace corvane
