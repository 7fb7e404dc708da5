/*
 * Tests the studio's settings tab: the port rule in LinkSettingsUIState, then a
 * LinkSettingsTabView bound to a live view model from StudioWorld. The fixture sets English, turns
 * off server autostart so the server runs only when a test starts it, starts the world and builds
 * a fresh tab. Each test acts through real widget input (typed keys, clicks, emitted signals). It
 * then checks the model's settings, what the store reloads and the toast the model shows. The
 * current language is process-wide, so the fixture sets it back to English afterwards for the
 * tests that follow.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "StudioTestSupport.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "app/views/LinkSettingsTabView.hpp"
#include "app/views/LinkSettingsUIState.hpp"
#include "app/views/LinkStudioMainMenu.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorLanguagePicker.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorVersionAndLogsView.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/ui/WidgetChecks.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

// Uses isVisibleTo(&root) rather than isVisible, so a label counts when it would show with root
// even while root itself is hidden; tests can read translated texts without putting the view on
// screen.
QStringList visibleTexts(const QWidget& root) {
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root)) texts << label->text();
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&root)) texts << button->text();
    return texts;
}

// The accepted range is 1024 through 65535, and surrounding spaces, tabs and newlines are trimmed,
// so " 8080 " gives 8080. Values below 1024 are refused, as are values above 65535, inner spaces,
// trailing letters, a sign and empty text. So is a twenty-digit number too large for any built-in
// integer.
TEST(LinkSettingsUIState, ThePortRuleAcceptsUnprivilegedPortsOnly) {
    struct Case {
        const char* input;
        std::optional<std::uint16_t> port;
    };
    for (const Case& c : {Case{" 8080 ", 8080}, Case{"1024", 1024}, Case{"65535", 65535}, Case{"\t54420\n", 54420},
                          Case{"80", std::nullopt}, Case{"1023", std::nullopt}, Case{"70000", std::nullopt},
                          Case{"65536", std::nullopt}, Case{"abc", std::nullopt}, Case{"", std::nullopt},
                          Case{"80 80", std::nullopt}, Case{"8080x", std::nullopt}, Case{"-8080", std::nullopt},
                          Case{"99999999999999999999", std::nullopt}}) {
        // The input is printed in quotes so a failure shows cases that differ only by whitespace.
        EXPECT_EQ(LinkSettingsUIState{c.input}.requestedPort(), c.port) << '"' << c.input << '"';
    }
}

class LinkSettingsTabViewTest : public ::testing::Test {
protected:
    // The order matters: the language is set before the model starts, so its texts begin in
    // English, and autostart is off before start(), so no server is running when a test begins.
    LinkSettingsTabViewTest() {
        QuorLanguage::setCurrent(QuorLanguage::en);
        world.settings.autoStartServer = false;
        model = &world.start();
        view = std::make_unique<LinkSettingsTabView>(*model, defaultReleaseRecords(),
                                                     QuorProductPalette::rovuVuzez().accentColor);
        // Keeps the version view reading from a path inside the test's own directory instead of
        // any installed resources.
        view->versionView()->setResourcesDirectory(world.dir.path() / "no-resources");
    }
    // Restores the global language for later tests, since several tests here switch to Turkish.
    ~LinkSettingsTabViewTest() override { QuorLanguage::setCurrent(QuorLanguage::en); }

    // Clears the field first because keyClicks appends to existing text, then presses the apply
    // button found by its object name.
    void applyPort(const QString& typed) {
        view->portField()->clear();
        QTest::keyClicks(view->portField(), typed);
        QTest::mouseClick(view->findChild<QPushButton*>("applyPortButton"), Qt::LeftButton);
    }

    StudioWorld world;
    LinkStudioViewModel* model = nullptr;
    std::unique_ptr<LinkSettingsTabView> view;
};

// Refused input stays in the field and in ui().portInput, but the stored port is unchanged and an
// error toast appears. Accepted input is trimmed, reaches both the model and the persisted store,
// and gives a plain toast. The Turkish half shows that toasts use the language current when the
// port is applied.
TEST_F(LinkSettingsTabViewTest, APortInRangeIsStoredAndOthersAreRefusedWithAnErrorToast) {
    const auto original = world.settings.serverPort;
    // Qt treats a single "&" as a mnemonic marker, so "&&" is how a literal ampersand reaches the
    // button text.
    EXPECT_EQ(view->findChild<QPushButton*>("applyPortButton")->text(), "Apply && Restart");  // shown with its "&"
    EXPECT_EQ(view->portField()->text().toStdString(), std::to_string(original));
    for (const char* refused : {"80", "70000", "abc"}) {
        applyPort(refused);
        EXPECT_EQ(view->ui().portInput, refused);
        EXPECT_EQ(model->settings().serverPort, original) << refused;
        EXPECT_EQ(model->toastMessage(), "Enter a valid port between 1024 and 65535.") << refused;
        EXPECT_TRUE(model->toastIsError());
    }
    applyPort(" 8080 ");
    EXPECT_EQ(model->settings().serverPort, 8080);
    EXPECT_EQ(world.store().loadSettings().serverPort, 8080);
    EXPECT_EQ(model->toastMessage(), "Server port updated to 8080");
    EXPECT_FALSE(model->toastIsError());
    // Applying a new port does not start a server that was stopped.
    EXPECT_FALSE(model->isServerRunning());

    model->setLanguage(QuorLanguage::tr);
    applyPort("80");
    EXPECT_EQ(model->toastMessage(), "1024 ile 65535 arasında geçerli bir port girin.");
    applyPort("8081");
    EXPECT_EQ(model->toastMessage(), "Sunucu portu 8081 olarak güncellendi");
}

TEST_F(LinkSettingsTabViewTest, ANewPortRestartsARunningServerOnIt) {
    model->startCompanionServer(true);
    ASSERT_TRUE(model->isServerRunning());
    // A port free on loopback right now, so the restarted server can bind it.
    const auto port = testing::freeLoopbackPort();
    applyPort(QString::number(port));
    // The restart is asynchronous, so the test waits for both conditions before sending a status
    // request with the pairing header to the new port.
    ASSERT_TRUE(waitUntil([&] { return model->isServerRunning() && model->activeServerPort() == port; }));
    EXPECT_EQ(testing::get(port, "/api/v1/status", world.pinHeader()).status, "200 OK");
}

// The unsaved "12" is dropped when the tab is shown; both the field and the UI state are reset
// from the stored port.
TEST_F(LinkSettingsTabViewTest, TheFieldStartsFromTheStoredPortEachTimeTheTabIsShown) {
    view->portField()->setText("12");
    view->show();
    EXPECT_EQ(view->portField()->text().toStdString(), std::to_string(model->settings().serverPort));
    EXPECT_EQ(view->ui().portInput, std::to_string(model->settings().serverPort));
}

// For each switch: the box starts from the setting, a click flips it in the model and in the
// store, and a change made through the model alone flips the box back.
TEST_F(LinkSettingsTabViewTest, SwitchesWriteTheirSettings) {
    bool hideFromTaskbar = false;
    model->onHideDockIconChanged = [&](bool hide) { hideFromTaskbar = hide; };
    struct Case {
        const char* name;
        // A pointer to a bool member of LinkSettings lets one loop read and write each switch's
        // field.
        bool LinkSettings::*field;
    };
    for (const Case& c : {Case{"requireAuthentication", &LinkSettings::requireAuthentication},
                          Case{"autoStartServer", &LinkSettings::autoStartServer},
                          Case{"autoSyncClipboard", &LinkSettings::autoSyncClipboard},
                          Case{"notificationsEnabled", &LinkSettings::notificationsEnabled},
                          Case{"startInMenuBarOnly", &LinkSettings::startInMenuBarOnly},
                          Case{"hideDockIcon", &LinkSettings::hideDockIcon}}) {
        auto* box = view->findChild<QCheckBox*>(c.name);
        ASSERT_NE(box, nullptr) << c.name;
        const bool before = model->settings().*c.field;
        EXPECT_EQ(box->isChecked(), before) << c.name;
        box->click();
        EXPECT_EQ(model->settings().*c.field, !before) << c.name;
        EXPECT_EQ(world.store().loadSettings().*c.field, !before) << c.name;
        // Restores the value through the model rather than the box, so the check below proves the
        // box listens to model changes.
        model->updateSettings(false, [&](LinkSettings& settings) { settings.*c.field = before; });
        EXPECT_EQ(box->isChecked(), before) << c.name;  // follows changes made elsewhere
    }
    // The hide-from-taskbar switch also calls onHideDockIconChanged, which is given the new value.
    view->findChild<QCheckBox*>("hideDockIcon")->click();
    EXPECT_TRUE(hideFromTaskbar);
}

// The box writes and removes the autostart entry, and follows the file when the tab is shown again.
TEST_F(LinkSettingsTabViewTest, StartAtLoginFollowsTheAutostartEntry) {
    // Under the XDG rules, autostart entries live in $XDG_CONFIG_HOME/autostart, so pointing that
    // variable into the test directory keeps the entry out of the real user's configuration.
    testing::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", (world.dir.path() / "config").string());
    const auto entry = world.dir.path() / "config" / "autostart" / "corvane.desktop";
    view->show();
    auto* box = view->findChild<QCheckBox*>("startAtLogin");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Start Corvane when I log in");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(box->isChecked());
    // value_or("") turns a missing file into a failed search instead of an empty optional.
    // Matching with a newline on each side requires the Exec line to be whole.
    EXPECT_NE(files::readAll(entry).value_or("").find("\nExec=corvane-studio --tray\n"), std::string::npos);

    // The entry is removed without the view knowing, and hiding and showing again makes the box
    // re-read it.
    std::filesystem::remove(entry);
    view->hide();
    view->show();
    EXPECT_FALSE(box->isChecked());

    // An entry that cannot be written: an error toast, and the box stays off.
    std::filesystem::remove_all(world.dir.path() / "config" / "autostart");
    // A plain file where the autostart folder should be makes writing the entry fail.
    testing::writeFile(world.dir.path() / "config" / "autostart", "not a folder");
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(model->toastMessage(), "Could not change starting at login.");
    EXPECT_TRUE(model->toastIsError());
}

// The injected chooser gets the current folder and returns a new one. Returning nullopt, as a
// cancel does, leaves the setting alone. The reveal button's request is recorded in
// world.revealed.
TEST_F(LinkSettingsTabViewTest, TheFolderCanBeChangedAndShown) {
    const auto chosen = world.dir.path() / "Chosen";
    std::filesystem::path offered;
    view->setFolderChooser([&](const std::filesystem::path& current) -> std::optional<std::filesystem::path> {
        offered = current;
        return chosen;
    });
    QTest::mouseClick(view->findChild<QPushButton*>("changeFolderButton"), Qt::LeftButton);
    EXPECT_EQ(offered, world.settings.downloadDirectory);
    EXPECT_EQ(model->settings().downloadDirectory, chosen.string());
    EXPECT_EQ(view->findChild<QLineEdit*>("downloadDirectory")->text().toStdString(), chosen.string());

    view->setFolderChooser([](const std::filesystem::path&) { return std::nullopt; });
    QTest::mouseClick(view->findChild<QPushButton*>("changeFolderButton"), Qt::LeftButton);
    EXPECT_EQ(model->settings().downloadDirectory, chosen.string());

    QTest::mouseClick(view->findChild<QPushButton*>("revealFolderButton"), Qt::LeftButton);
    ASSERT_EQ(world.revealed.size(), 1u);
    EXPECT_EQ(world.revealed[0].first, chosen);
}

TEST_F(LinkSettingsTabViewTest, ThePickerSwitchesTheLanguageAndTheTabRetitlesAtOnce) {
    QComboBox* combo = view->languagePicker()->comboBox();
    EXPECT_TRUE(visibleTexts(*view).contains("Corvane Preferences"));
    // Emits activated with the index of the Turkish entry, as a choice by the user does; the model
    // switches and the preference is stored as "tr".
    emit combo->activated(combo->findText("Türkçe (Turkish)"));
    EXPECT_EQ(model->language(), QuorLanguage::tr);
    EXPECT_EQ(QuorLanguage::storedPreferenceCode(), "tr");
    const QStringList texts = visibleTexts(*view);
    for (const char* expected : {"Corvane Tercihleri", "Companion Sunucu Portu:", "Uygula ve Yeniden Başlat",
                                 "PIN / QR Anahtarı Zorunlu", "Gelen Dosyalar Klasörü", "Klasörü Değiştir",
                                 "Yalnızca Sistem Tepsisinde Başlat", "Görev Çubuğunda Gösterme (Yalnızca Tepsi)",
                                 "Yansıtılan telefon bildirimlerini masaüstü bildirimi olarak göster",
                                 "PC Pano değişikliklerini bağlı telefonlara otomatik gönder", "Sürüm & Loglar",
                                 "Sürüm Geçmişi (Değişiklik Logu)"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(combo->currentText(), "Türkçe (Turkish)");
    // A change made elsewhere (the main menu's language submenu) retitles the tab too.
    model->setLanguage(QuorLanguage::en);
    EXPECT_TRUE(visibleTexts(*view).contains("Start in Tray Only"));
    EXPECT_EQ(combo->currentText(), "English");
}

TEST_F(LinkSettingsTabViewTest, TheVersionViewShowsTheDefaultReleaseAndTheStudioLog) {
    // The line is logged first and reloadAll re-reads, so the log entries must include it.
    model->logger()->info("settings test line", "lifecycle");
    view->versionView()->reloadAll();
    ASSERT_EQ(view->versionView()->releases().size(), 1u);
    EXPECT_EQ(view->versionView()->releases()[0].summary,
              "Initial production release of Corvane for Linux (Rovu Vuzez Glass).");
    const auto& entries = view->versionView()->entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const QuorLogEntry& entry) { return entry.message == "settings test line"; }));
    const auto records = defaultReleaseRecords();
    // The default release notes must contain neither of the two checked words.
    for (const auto& detail : records[0].details) {
        EXPECT_EQ(detail.find("Mac"), std::string::npos) << detail;
        EXPECT_EQ(detail.find("ScreenCaptureKit"), std::string::npos) << detail;
    }
}

// Each language gets a styled background holding a new tab. The audit must report no problems, and
// a screenshot is saved per language. The tab is a child of the ground, so it goes away with it at
// the end of each pass.
TEST_F(LinkSettingsTabViewTest, ScreenshotsInBothLanguagesShowEveryTextWhole) {
    for (const QuorLanguage language : {QuorLanguage::en, QuorLanguage::tr}) {
        model->setLanguage(language);
        QuorGroundBackground ground;
        ground.setStyleSheet(quorStyleSheet(QuorProductPalette::rovuVuzez().accentColor));
        auto* layout = new QVBoxLayout(&ground);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* tab = new LinkSettingsTabView(*model, defaultReleaseRecords(), QuorProductPalette::rovuVuzez().accentColor,
                                            &ground);
        tab->versionView()->setResourcesDirectory(world.dir.path() / "no-resources");
        layout->addWidget(tab);
        ground.resize(1000, 1500);
        ground.show();
        // Lets layout and styling run before the audit measures the widgets.
        QCoreApplication::processEvents();
        EXPECT_EQ(testing::auditView(tab), std::vector<std::string>{}) << language.rawValue();
        testing::saveScreenshot(ground, QStringLiteral("settings-tab-") + QString::fromLatin1(language.rawValue().data()));
    }
}

}  // namespace
}  // namespace corvane
