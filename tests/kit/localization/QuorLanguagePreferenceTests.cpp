/*
 * Checks how the stored language preference is read, written and announced, and the components
 * built on it. QuorLanguage keeps the choice in a JSON preferences file, or resolves it from the
 * system languages. QuorLanguageChangeCenter announces each change to its observers. Picker state
 * and submenu turn the choice into menu items. QuorLanguageAwareUIState counts changes on a
 * caller-supplied queue. The fixture's base supplies the isolated preferences file, resources
 * folder, home and system languages. ChangeRecorder collects announcements, and most tests rely on
 * setCurrent both storing and announcing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit/localization/LocalizationTestSupport.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/localization/QuorLanguageAwareUIState.hpp"
#include "kit/localization/QuorLanguageChangeCenter.hpp"
#include "kit/localization/QuorLanguagePickerState.hpp"
#include "kit/localization/QuorLanguageSelection.hpp"
#include "kit/localization/QuorLanguageSubmenu.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/localization/QuorUserDefaults.hpp"

namespace corvane {
namespace {

using testing::readFile;

// Records every language change announced while it lives.
class ChangeRecorder {
public:
    // The lambda captures this, so the recorder must stay at one address while it is registered.
    // The destructor removes the observer so that no later post reaches a destroyed recorder.
    ChangeRecorder()
        : token_(QuorLanguageChangeCenter::shared().addObserver([this](QuorLanguage l) { seen.push_back(l); })) {}
    ~ChangeRecorder() { QuorLanguageChangeCenter::shared().removeObserver(token_); }
    std::vector<QuorLanguage> seen;

private:
    QuorLanguageChangeCenter::Token token_;
};

class QuorLanguagePreference : public testing::IsolatedLocalization {
protected:
    std::optional<std::string> storedValue() const {
        // Parsing with exceptions off turns a broken file into a discarded value, which is not an
        // object, so storedValue returns nullopt. get<std::string> would still throw if the stored
        // value were not a string.
        const auto json = nlohmann::json::parse(readFile(preferencesFile()), nullptr, false);
        if (!json.is_object() || !json.contains(QuorLanguage::defaultsKey)) return std::nullopt;
        return json.at(QuorLanguage::defaultsKey).get<std::string>();
    }
    void storeRaw(const std::string& fileContent) const {
        // Writes arbitrary content, such as invalid JSON or extra keys, that setCurrent must later
        // cope with.
        std::filesystem::create_directories(preferencesFile().parent_path());
        std::ofstream(preferencesFile()) << fileContent;
    }
};

TEST_F(QuorLanguagePreference, NothingStoredFollowsTheSystem) {
    // Colon-separated list; the first entry that matches a language decides, so fr_CA gives fr.
    setSystemLanguages("fr_CA:en_US");
    EXPECT_EQ(QuorLanguage::storedPreferenceCode(), "system");
    EXPECT_TRUE(QuorLanguage::isFollowingSystem());
    EXPECT_EQ(QuorLanguage::current(), QuorLanguage::fr);
    EXPECT_EQ(QuorLanguage::systemResolved(), QuorLanguage::fr);
    EXPECT_TRUE(QuorLanguageSelection::current().isSystem());
    // Reading the preference does not create the preferences file.
    EXPECT_FALSE(std::filesystem::exists(preferencesFile()));
}

TEST_F(QuorLanguagePreference, UnknownSystemLanguagesGiveEnglish) {
    // No listed system language matches, so the result falls back to en.
    setSystemLanguages("sr_RS");
    EXPECT_EQ(QuorLanguage::current(), QuorLanguage::en);
}

TEST_F(QuorLanguagePreference, ReadsTheStoredChoice) {
    setSystemLanguages("fr");
    struct Row {
        const char* file;
        QuorLanguage expected;
        bool following;
    };
    // Stored values are trimmed and matched without regard to case or separator. "System" and
    // whitespace count as following the system, as does a non-string value or a file that is not
    // JSON.
    const Row rows[] = {
        {R"({"com.halvenor.preferredLanguage":"de"})", QuorLanguage::de, false},
        {R"({"com.halvenor.preferredLanguage":"  pt_pt\n"})", QuorLanguage::ptPT, false},
        {R"({"com.halvenor.preferredLanguage":"System"})", QuorLanguage::fr, true},
        {R"({"com.halvenor.preferredLanguage":"  "})", QuorLanguage::fr, true},
        // A choice that names no language behaves as following the system.
        {R"({"com.halvenor.preferredLanguage":"klingon"})", QuorLanguage::fr, false},
        {R"({"com.halvenor.preferredLanguage":42})", QuorLanguage::fr, true},
        {"not json at all", QuorLanguage::fr, true},
    };
    for (const auto& row : rows) {
        // A fresh configuration folder per row: the preferences are read once per location.
        testing::TempDir config;
        // Pointing XDG_CONFIG_HOME at the new folder gives this row its own preferences file at
        // corvane/preferences.json.
        testing::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
        config.write("corvane/preferences.json", row.file);
        EXPECT_EQ(QuorLanguage::current(), row.expected) << row.file;
        EXPECT_EQ(QuorLanguage::isFollowingSystem(), row.following) << row.file;
    }
}

TEST_F(QuorLanguagePreference, SetCurrentStoresPreloadsAndAnnounces) {
    std::filesystem::create_directories(resourcesDir() / "Localizations");
    // A German catalog with one entry, so preloading and lookup can be observed.
    std::ofstream(resourcesDir() / "Localizations" / "de.json") << R"({"Save":"Speichern"})";
    // A foreign key already in the file, to check that storing the language merges rather than
    // replaces.
    storeRaw(R"({"other.key":"kept"})");
    ChangeRecorder recorder;
    QuorLanguage::setCurrent(QuorLanguage::de);
    EXPECT_EQ(storedValue(), "de");
    EXPECT_EQ(QuorLanguage::current(), QuorLanguage::de);
    EXPECT_FALSE(QuorLocalizationStore::shared().catalog(QuorLanguage::de)->isEmpty());
    // quorText returns the current language's translation; its second argument is what it returns
    // when no translation is found.
    EXPECT_EQ(quorText("Save", "Kaydet"), "Speichern");
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], QuorLanguage::de);
    // Other entries of the preferences file survive.
    EXPECT_EQ(nlohmann::json::parse(readFile(preferencesFile())).at("other.key"), "kept");
    EXPECT_EQ(QuorLanguageSelection::current(), QuorLanguageSelection::explicitly(QuorLanguage::de));

    QuorLanguage::setCurrent(QuorLanguage::tr);
    // No tr catalog was written, so the default text comes back.
    EXPECT_EQ(quorText("Save", "Kaydet"), "Kaydet");
    EXPECT_EQ(storedValue(), "tr");
}

TEST_F(QuorLanguagePreference, SetFollowSystemStoresSystemAndAnnouncesTheResolvedLanguage) {
    setSystemLanguages("de_AT");
    QuorLanguage::setCurrent(QuorLanguage::ja);
    // Created after the first setCurrent so that only the follow-system announcement is recorded.
    ChangeRecorder recorder;
    QuorLanguage::setFollowSystem();
    EXPECT_EQ(storedValue(), "system");
    EXPECT_TRUE(QuorLanguage::isFollowingSystem());
    // de_AT resolves to de.
    EXPECT_EQ(QuorLanguage::current(), QuorLanguage::de);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], QuorLanguage::de);
    EXPECT_EQ(QuorLanguageSelection::current().resolvedLanguage(), QuorLanguage::de);
}

TEST_F(QuorLanguagePreference, FollowSystemBodyCannotOverwriteSystem) {
    setSystemLanguages("it");
    QuorLanguage::setCurrent(QuorLanguage::de);
    ChangeRecorder recorder;
    // Inside the body, setCurrent still changes and announces the language but does not overwrite
    // the stored "system", even when called from a nested applyFollowSystem.
    QuorLanguage::applyFollowSystem([] {
        // A host mirroring the resolved language, also nested.
        QuorLanguage::setCurrent(QuorLanguage::it);
        QuorLanguage::applyFollowSystem([] { QuorLanguage::setCurrent(QuorLanguage::ko); });
        QuorLanguage::setCurrent(QuorLanguage::it);
    });
    EXPECT_EQ(storedValue(), "system");
    // Five announcements: one from each applyFollowSystem, outer and inner, plus three from
    // setCurrent.
    EXPECT_EQ(recorder.seen.size(), 5u);  // two follow-system announcements, three from setCurrent
    // After the body, choices are stored again, even when the body threw.
    EXPECT_THROW(QuorLanguage::applyFollowSystem([] { throw std::runtime_error("host failed"); }), std::runtime_error);
    QuorLanguage::setCurrent(QuorLanguage::ko);
    EXPECT_EQ(storedValue(), "ko");
}

TEST_F(QuorLanguagePreference, PreferencesFileIsWrittenWhole) {
    QuorLanguage::setCurrent(QuorLanguage::sv);
    const auto json = nlohmann::json::parse(readFile(preferencesFile()));
    // The whole file holds only the language key, because this test's preferences start empty.
    EXPECT_EQ(json, nlohmann::json({{"com.halvenor.preferredLanguage", "sv"}}));
    // No temporary files are left beside it.
    int entries = 0;
    // Only one entry may be left in the folder: the preferences file.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(preferencesFile().parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(QuorLanguagePreference, UnwritableLocationKeepsTheChoiceInMemory) {
    // The configuration "folder" is a file, so nothing can be created below it.
    const auto blocker = home().write("blocker", "x");
    testing::ScopedEnv config("XDG_CONFIG_HOME", blocker.string());
    QuorUserDefaults defaults(&QuorUserDefaults::standardLocation);
    // setString still reports success, and the value stays readable from memory.
    EXPECT_TRUE(static_cast<bool>(defaults.setString("k", "v")));
    EXPECT_EQ(defaults.string("k"), "v");
}

TEST_F(QuorLanguagePreference, PickerItemsLabelsAndChecks) {
    setSystemLanguages("de");
    QuorLanguagePickerState state;
    // syncFromDefaults returns true when it picked up a change; a second call with nothing new
    // returns false.
    EXPECT_TRUE(state.syncFromDefaults());  // nothing stored: following the system
    EXPECT_FALSE(state.syncFromDefaults());
    EXPECT_TRUE(state.isFollowingSystem());
    EXPECT_TRUE(state.selection(QuorLanguage::tr).isSystem());

    auto items = state.items(QuorLanguage::tr);
    // The system entry, a divider, then one item for each of the 37 languages.
    ASSERT_EQ(items.size(), 39u);
    EXPECT_EQ(items[0].kind, QuorLanguageMenuItem::Kind::system);
    // Labels are in the UI language passed in (tr here), with the resolved system language's own
    // name in parentheses.
    EXPECT_EQ(items[0].label, "Sistem Dili (Deutsch)");
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[1].kind, QuorLanguageMenuItem::Kind::divider);
    EXPECT_EQ(items[2].label, "العربية (Arabic)");
    for (std::size_t i = 2; i < items.size(); ++i) {
        // Language items follow sortedCases exactly, starting at index 2.
        EXPECT_EQ(items[i].language, QuorLanguage::sortedCases()[i - 2]);
        EXPECT_FALSE(items[i].checked);
    }
    EXPECT_EQ(quorLanguagePickerTitle(std::nullopt, QuorLanguage::tr), "Dil");
    // Without a title of its own, ja gets the English "Language"; a supplied title always wins.
    EXPECT_EQ(quorLanguagePickerTitle(std::nullopt, QuorLanguage::ja), "Language");
    EXPECT_EQ(quorLanguagePickerTitle(std::string("Sprache"), QuorLanguage::tr), "Sprache");

    QuorLanguage::setCurrent(QuorLanguage::tr);
    EXPECT_TRUE(state.syncFromDefaults());
    items = state.items(QuorLanguage::tr);
    // With an explicit choice, the system entry is unchecked and only the chosen language is
    // checked.
    EXPECT_FALSE(items[0].checked);
    int checked = 0;
    for (const auto& item : items) {
        if (item.checked) {
            ++checked;
            EXPECT_EQ(item.language, QuorLanguage::tr);
        }
    }
    EXPECT_EQ(checked, 1);
}

TEST_F(QuorLanguagePreference, ChoosingSystemInThePickerStoresSystemDespiteTheHostEcho) {
    setSystemLanguages("es_MX");
    QuorLanguage hostLanguage = QuorLanguage::de;
    QuorLanguage::setCurrent(hostLanguage);
    QuorLanguagePickerState state;
    state.syncFromDefaults();
    // The host's onSelect mirrors the choice through setCurrent, as the application does.
    const auto onSelect = [&](QuorLanguage language) {
        hostLanguage = language;
        QuorLanguage::setCurrent(language);
    };
    const auto items = state.items(hostLanguage);
    // Choosing the system item passes the resolved system language, es from es_MX, to onSelect,
    // while "system" stays stored.
    state.choose(items[0], onSelect);
    EXPECT_EQ(hostLanguage, QuorLanguage::es);
    EXPECT_EQ(storedValue(), "system");
    EXPECT_TRUE(state.isFollowingSystem());

    // Choosing the divider calls nothing and changes nothing.
    state.choose(items[1], onSelect);  // the divider does nothing
    EXPECT_TRUE(state.isFollowingSystem());

    const auto japanese = std::find_if(items.begin(), items.end(), [](const QuorLanguageMenuItem& item) {
        return item.language == QuorLanguage::ja;
    });
    state.choose(*japanese, onSelect);
    EXPECT_EQ(hostLanguage, QuorLanguage::ja);
    EXPECT_EQ(storedValue(), "ja");
    EXPECT_FALSE(state.isFollowingSystem());
    EXPECT_EQ(state.selection(QuorLanguage::ja), QuorLanguageSelection::explicitly(QuorLanguage::ja));
}

TEST_F(QuorLanguagePreference, SubmenuMarksTheChoiceAndActs) {
    setSystemLanguages("tr_TR");
    QuorLanguage appLanguage = QuorLanguage::tr;
    // The submenu reads the app language through the first callback and applies a choice through
    // the second.
    QuorLanguageSubmenu submenu([&] { return appLanguage; }, [&](QuorLanguage l) {
        appLanguage = l;
        QuorLanguage::setCurrent(l);
    });
    EXPECT_EQ(submenu.title(), "Dil");
    auto items = submenu.items();
    // Unlike the picker items, these have no divider: the system entry plus 37 languages.
    ASSERT_EQ(items.size(), 38u);
    // "✓ " marks the current choice. The title and labels follow the app language, which is
    // Turkish here.
    EXPECT_EQ(items[0].label, "✓ Sistem Dili (Türkçe)");

    const auto german = std::find_if(items.begin(), items.end(), [](const QuorLanguageMenuItem& item) {
        return item.language == QuorLanguage::de;
    });
    submenu.choose(*german);
    EXPECT_EQ(appLanguage, QuorLanguage::de);
    EXPECT_EQ(storedValue(), "de");
    items = submenu.items();
    // With the app now in de, the title and system label come back in English.
    EXPECT_EQ(submenu.title(), "Language");
    EXPECT_EQ(items[0].label, "System Language (Türkçe)");
    for (const auto& item : items) {
        EXPECT_EQ(item.label.starts_with("✓ "), item.language == QuorLanguage::de) << item.label;
    }

    // Choosing the system entry hands the resolved tr to the app and stores "system".
    submenu.choose(items[0]);
    EXPECT_EQ(appLanguage, QuorLanguage::tr);
    EXPECT_EQ(storedValue(), "system");
}

TEST(QuorLanguageSelection, EqualityAndHashingSeparateSystemFromLanguages) {
    const auto system = QuorLanguageSelection::system();
    EXPECT_EQ(system, QuorLanguageSelection::system());
    EXPECT_FALSE(system.language().has_value());
    std::set<std::size_t> hashes{std::hash<QuorLanguageSelection>{}(system)};
    for (const QuorLanguage language : QuorLanguage::allCases()) {
        const auto chosen = QuorLanguageSelection::explicitly(language);
        EXPECT_FALSE(chosen == system);
        EXPECT_EQ(chosen.resolvedLanguage(), language);
        hashes.insert(std::hash<QuorLanguageSelection>{}(chosen));
    }
    // 38 distinct hashes: one for system and one for each of the 37 languages.
    EXPECT_EQ(hashes.size(), 38u);
    EXPECT_FALSE(QuorLanguageSelection::explicitly(QuorLanguage::de) == QuorLanguageSelection::explicitly(QuorLanguage::da));
}

TEST(QuorLanguageChangeCenter, ObserversRunInOrderAndCanLeaveDuringACall) {
    auto& center = QuorLanguageChangeCenter::shared();
    std::vector<std::string> calls;
    // Declared before the first observer so its lambda can capture it by reference; it is assigned
    // once the second observer is added.
    QuorLanguageChangeCenter::Token second = 0;
    const auto first = center.addObserver([&](QuorLanguage l) {
        calls.push_back("first " + std::string(l.rawValue()));
        // Removing a later observer during a post stops it from running in that same post.
        center.removeObserver(second);  // the later observer is skipped from now on
    });
    second = center.addObserver([&](QuorLanguage) { calls.push_back("second"); });
    center.post(QuorLanguage::fi);
    center.removeObserver(first);
    center.post(QuorLanguage::fi);
    // The first post runs only the first observer; by the second post both are gone.
    EXPECT_EQ(calls, std::vector<std::string>{"first fi"});
    EXPECT_EQ(QuorLanguageChangeCenter::notificationName, "com.halvenor.languageDidChange");
}

TEST(QuorLanguageAwareUIState, CountsChangesUntilDestroyed) {
    std::vector<std::function<void()>> uiQueue;
    int changes = 0;
    auto queued = std::make_unique<QuorLanguageAwareUIState>(
        [&](std::function<void()> work) { uiQueue.push_back(std::move(work)); }, [&] { ++changes; });
    // With no queue, the revision is updated synchronously on each post.
    QuorLanguageAwareUIState direct;
    QuorLanguageChangeCenter::shared().post(QuorLanguage::de);
    QuorLanguageChangeCenter::shared().post(QuorLanguage::fr);
    EXPECT_EQ(direct.languageRevision(), 2u);
    EXPECT_EQ(queued->languageRevision(), 0u);  // not before the UI thread runs
    ASSERT_EQ(uiQueue.size(), 2u);
    uiQueue[0]();
    EXPECT_EQ(queued->languageRevision(), 1u);
    EXPECT_EQ(changes, 1);
    queued.reset();
    // The work was queued before the state was destroyed; running it now has no effect.
    uiQueue[1]();  // runs after the state is gone: nothing happens
    EXPECT_EQ(changes, 1);
    QuorLanguageChangeCenter::shared().post(QuorLanguage::de);
    // The destroyed state no longer observes, so no further work is queued.
    EXPECT_EQ(uiQueue.size(), 2u);
}

}  // namespace
}  // namespace corvane
