/*
 * Tests how QuorLocalizationStore chooses the text for a key, an English string and a Turkish
 * fallback. Each test writes catalog files into the isolated data and resources directories from
 * the IsolatedLocalization fixture, builds a fresh store and checks resolve. A loaded custom pack
 * outranks catalogs. Next come catalogs merged from the candidate directories in order, then the
 * parent language's catalog, then the Turkish text for Turkish and the English text otherwise.
 * Catalogs are cached per store, so files written after a lookup only show up after reloadCatalogs
 * or registerSearchDirectory. The last test drives the shared store and quorText from several
 * threads.
 */
#include "kit/localization/QuorLocalizationStore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kit/localization/LocalizationTestSupport.hpp"
#include "kit/localization/QuorLocalizationPackError.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

using testing::lzfseFixture;
using testing::readFile;

class QuorLocalizationStoreTest : public testing::IsolatedLocalization {
protected:
    // Expected locations of the three standard catalog directories, built from the fixture's
    // isolated roots so tests can compare them with candidateDirectories and put files where the
    // store looks.
    std::filesystem::path customDir() const { return dataDir() / "Halvenor" / "Localizations" / "Custom"; }
    std::filesystem::path suiteDir() const { return dataDir() / "Halvenor" / "Localizations"; }
    std::filesystem::path bundleDir() const { return resourcesDir() / "Localizations"; }

    // Creates missing parent directories first, since the fixture roots start empty; binary mode
    // writes the bytes exactly, which the invalid UTF-8 and compressed fixtures rely on.
    static void write(const std::filesystem::path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
};

TEST_F(QuorLocalizationStoreTest, EnglishTurkishAndNoCatalogs) {
    QuorLocalizationStore store;
    // With no Turkish text given, Turkish falls back to the English string.
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::tr), "Save");
    EXPECT_EQ(store.resolve("", "Save", "Kaydet", QuorLanguage::tr), "Kaydet");
    EXPECT_EQ(store.resolve("", "Save", "Kaydet", QuorLanguage::en), "Save");
    // Only Turkish uses the Turkish argument; every other language without a catalog gets the
    // English string.
    for (const QuorLanguage language : QuorLanguage::allCases()) {
        if (language == QuorLanguage::tr) continue;
        EXPECT_EQ(store.resolve("", "Save", "Kaydet", language), "Save") << language.rawValue();
    }
    // A language with no catalog file still yields a catalog object, just an empty one.
    EXPECT_TRUE(store.catalog(QuorLanguage::de)->isEmpty());
}

TEST_F(QuorLocalizationStoreTest, SearchesTheStandardDirectoriesInOrder) {
    QuorLocalizationStore store({home().path() / "extra"});
    const auto dirs = store.candidateDirectories();
    // The constructor's extra directory comes first, then custom, bundled resources and the shared
    // suite directory; earlier entries win when catalogs are merged.
    const std::vector<std::filesystem::path> expected = {home().path() / "extra", customDir(), bundleDir(), suiteDir()};
    EXPECT_EQ(dirs, expected);
    EXPECT_EQ(QuorLocalizationStore::sharedSuiteLocalizationsDirectory(), suiteDir());
    EXPECT_EQ(QuorLocalizationStore::customLanguagePacksDirectory(), customDir());
}

TEST_F(QuorLocalizationStoreTest, EarlierDirectoriesOverrideLaterOnesAndEmptyValuesHideNothing) {
    write(bundleDir() / "de.json",
          R"({"code":"de","strings":{"Save":"Speichern im Paket","Open":"Öffnen","Close":"Schließen"},
              "templates":{"Connected to {0}":"Verbunden mit {0}"}})");
    // This file overrides the bundled "Save", but its empty "Open" and empty template must not
    // hide the bundled values.
    write(customDir() / "de.json", R"({"strings":{"Save":"Sichern","Open":""},"templates":{"Connected to {0}":""}})");
    // The suite file is a flat map; its "Close" loses to the bundled one because the bundle is
    // searched earlier, while "Quit" exists only here and is still used.
    write(suiteDir() / "de.json", R"({"Close":"Zumachen","Quit":"Beenden"})");
    QuorLocalizationStore store;
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "Sichern");
    EXPECT_EQ(store.resolve("", "Open", "", QuorLanguage::de), "Öffnen");
    EXPECT_EQ(store.resolve("", "Close", "", QuorLanguage::de), "Schließen");
    EXPECT_EQ(store.resolve("", "Quit", "", QuorLanguage::de), "Beenden");
    // The template placeholder {0} captures "Pixel 8", which is substituted into the German
    // pattern.
    EXPECT_EQ(store.resolve("", "Connected to Pixel 8", "", QuorLanguage::de), "Verbunden mit Pixel 8");
    // An empty capture does not count as a template match, so the input comes back unchanged.
    EXPECT_EQ(store.resolve("", "Connected to ", "", QuorLanguage::de), "Connected to ");
    EXPECT_EQ(store.resolve("", "Unknown", "", QuorLanguage::de), "Unknown");
}

TEST_F(QuorLocalizationStoreTest, ReadsFlatFilesAndPacksWithoutTexts) {
    // A pack whose "strings" and "templates" are empty or absent is read as a flat map.
    write(bundleDir() / "fr.json", R"({"Save":"Enregistrer"})");
    // The text-valued "code" entry does not stop the file being read as a flat map.
    write(bundleDir() / "es.json", R"({"code":"es","Save":"Guardar"})");
    // With a value that is not text (an empty "strings" object, a boolean) it is neither form.
    write(bundleDir() / "it.json", R"({"Save":"Salva","isRTL":false})");
    write(bundleDir() / "ro.json", R"({"strings":{},"Save":"Salvează"})");
    QuorLocalizationStore store;
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::fr), "Enregistrer");
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::es), "Guardar");
    // One non-text value rejects the whole file, so even the valid "Save" entry is not used.
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::it), "Save");
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::ro), "Save");
}

TEST_F(QuorLocalizationStoreTest, SkipsBrokenFilesAndTriesThePlainOneAfterACompressedOne) {
    // A compressed candidate that cannot be decompressed is skipped rather than ending the search
    // for German.
    write(bundleDir() / "de.json.lzfse", "bvx2 not really");
    write(bundleDir() / "de.json", R"({"Save":"Speichern"})");
    write(bundleDir() / "nl.json", "{ not json");
    write(bundleDir() / "sv.json", R"(["Save","Spara"])");
    write(bundleDir() / "pl.json", std::string("{\"Save\":\"Zapisz \xff\"}"));
    // A directory carrying a catalog's name cannot be read as a file and is treated like the other
    // broken catalogs.
    std::filesystem::create_directories(bundleDir() / "fi.json");
    QuorLocalizationStore store;
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "Speichern");
    for (const QuorLanguage language : {QuorLanguage::nl, QuorLanguage::sv, QuorLanguage::pl, QuorLanguage::fi}) {
        EXPECT_EQ(store.resolve("", "Save", "", language), "Save") << language.rawValue();
        // Each broken file leaves its language with an empty catalog instead of raising an error.
        EXPECT_TRUE(store.catalog(language)->isEmpty()) << language.rawValue();
    }
}

TEST_F(QuorLocalizationStoreTest, ReadsCompressedCatalogsFirst) {
    // The LZVN-compressed fixture is a German pack ("to #3" → "Verbunden").
    write(bundleDir() / "de.json.lzfse", readFile(lzfseFixture("small-catalog.json.lzfse")));
    write(bundleDir() / "de.json", R"({"to #3":"plain file"})");
    QuorLocalizationStore store;
    // The compressed catalog takes precedence, so the plain file's value is never seen.
    EXPECT_EQ(store.resolve("", "to #3", "", QuorLanguage::de), "Verbunden");
}

TEST_F(QuorLocalizationStoreTest, FallsBackToTheParentLanguageOnly) {
    write(bundleDir() / "pt-BR.json", R"({"Save":"Salvar","Open":"Abrir"})");
    write(bundleDir() / "pt-PT.json", R"({"Save":"Guardar","Only here":"Só aqui"})");
    write(bundleDir() / "zh-Hans.json", R"({"Save":"保存"})");
    QuorLocalizationStore store;
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::ptPT), "Guardar");
    // pt-PT has no "Open", so its parent pt-BR supplies it.
    EXPECT_EQ(store.resolve("", "Open", "", QuorLanguage::ptPT), "Abrir");
    // The fallback is one-way: pt-BR never consults pt-PT.
    EXPECT_EQ(store.resolve("", "Only here", "", QuorLanguage::ptBR), "Only here");
    // zh-Hant has no catalog of its own and borrows from zh-Hans.
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::zhHant), "保存");
}

TEST_F(QuorLocalizationStoreTest, KeysComeBeforeTheEnglishText) {
    write(bundleDir() / "de.json", R"({"menu.save":"Sichern","Save":"Speichern"})");
    QuorLocalizationStore store;
    // The key is looked up before the English text, so the key's value wins over "Speichern".
    EXPECT_EQ(store.resolve("menu.save", "Save", "", QuorLanguage::de), "Sichern");
    // An unknown key falls through to a lookup by the English text.
    EXPECT_EQ(store.string("menu.other", "Save", "", QuorLanguage::de), "Speichern");
    // quorText takes English, Turkish, key and language in that order; with no Turkish catalog the
    // given Turkish text is returned despite the key.
    EXPECT_EQ(quorText("Save", "Kaydet", "menu.save", QuorLanguage::tr), "Kaydet");
}

TEST_F(QuorLocalizationStoreTest, CachesUntilReloadedOrANewDirectoryIsRegistered) {
    write(bundleDir() / "de.json", R"({"Save":"Speichern"})");
    QuorLocalizationStore store;
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "Speichern");
    write(bundleDir() / "de.json", R"({"Save":"Sichern"})");
    // The rewritten file is not reread; the cached catalog still answers.
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "Speichern");
    store.reloadCatalogs();
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "Sichern");

    const auto first = home().path() / "first";
    const auto second = home().path() / "second";
    write(first / "de.json", R"({"Save":"aus first"})");
    write(second / "de.json", R"({"Save":"aus second"})");
    store.registerSearchDirectory(first);
    // Registering a directory drops the cache and puts the new directory ahead of the existing
    // ones.
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "aus first");
    store.registerSearchDirectory(second);
    // The latest new registration takes the front, so second now outranks first.
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "aus second");
    // Registering again keeps its place.
    store.registerSearchDirectory(first);
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::de), "aus second");
    EXPECT_EQ(store.candidateDirectories().front(), second);
    // second, first, custom, bundle and suite make five entries, with no duplicate for the
    // repeated first.
    EXPECT_EQ(store.candidateDirectories().size(), 5u);
}

TEST_F(QuorLocalizationStoreTest, CustomPackOverridesEveryLanguage) {
    write(bundleDir() / "de.json", R"({"Save":"Speichern"})");
    const auto pack = home().write("pack.json", R"({"Save":"SAVE!","menu.open":"OPEN!","Close":""})");
    QuorLocalizationStore store;
    store.loadJSONPack(pack);
    for (const QuorLanguage language : {QuorLanguage::en, QuorLanguage::tr, QuorLanguage::de}) {
        // The pack outranks catalogs and the Turkish argument in every language, English included.
        EXPECT_EQ(store.resolve("", "Save", "Kaydet", language), "SAVE!") << language.rawValue();
    }
    EXPECT_EQ(store.resolve("menu.open", "Open", "Aç", QuorLanguage::tr), "OPEN!");
    // An empty pack value is ignored, and resolution continues to the Turkish text.
    EXPECT_EQ(store.resolve("", "Close", "Kapat", QuorLanguage::tr), "Kapat");
    store.clearCustomPack();
    EXPECT_EQ(store.resolve("", "Save", "Kaydet", QuorLanguage::en), "Save");
    // Clearing the pack restores the normal order: the English text for en, the catalog for de.
    EXPECT_EQ(store.resolve("", "Save", "Kaydet", QuorLanguage::de), "Speichern");
}

TEST_F(QuorLocalizationStoreTest, CustomPackFormsAndFailures) {
    QuorLocalizationStore store;
    // A pack with nested "strings" takes those.
    store.loadJSONPack(home().write("pack.json", R"({"code":"xx","strings":{"Save":"from pack"}})"));
    EXPECT_EQ(store.resolve("", "Save", "", QuorLanguage::en), "from pack");
    // Compressed, any case of the extension.
    store.loadJSONPack(home().write("pack.JSON.LZFSE", readFile(lzfseFixture("small-catalog.json.lzfse"))));
    // The extension check ignores case, so the upper-case .JSON.LZFSE name is still decompressed.
    EXPECT_EQ(store.resolve("", "to #3", "", QuorLanguage::en), "Verbunden");

    struct Case {
        const char* name;
        std::string content;
        QuorCatalogFileError kind;
    };
    // In the "badstrings" row a non-text value inside "strings" fails the whole pack.
    const Case cases[] = {
        {"broken.json", "{", QuorCatalogFileError::invalidContent},
        {"array.json", "[1,2]", QuorCatalogFileError::invalidContent},
        {"badstrings.json", R"({"strings":{"a":1},"b":2})", QuorCatalogFileError::invalidContent},
        {"broken.lzfse", "bvx-\x05", QuorCatalogFileError::undecompressible},
    };
    for (const auto& c : cases) {
        try {
            store.loadJSONPack(home().write(c.name, c.content));
            ADD_FAILURE() << c.name << " loaded";
        } catch (const QuorLocalizationPackError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            // The error message includes the file name.
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos);
        }
        // The previous pack stays.
        EXPECT_EQ(store.resolve("", "to #3", "", QuorLanguage::en), "Verbunden") << c.name;
    }
    // A directory named like a JSON pack and a path that does not exist both count as unreadable.
    std::filesystem::create_directories(home().path() / "folder.json");
    for (const char* name : {"missing.json", "folder.json"}) {
        try {
            store.loadJSONPack(home().path() / name);
            ADD_FAILURE() << name << " loaded";
        } catch (const QuorLocalizationPackError& error) {
            EXPECT_EQ(error.kind(), QuorCatalogFileError::unreadable) << name;
            // errorDescription localizes the message; in Turkish it is a fixed prefix followed by
            // the file name.
            EXPECT_EQ(error.errorDescription(QuorLanguage::tr), std::string("Dil paketi okunamadı: ") + name);
        }
    }
}

TEST_F(QuorLocalizationStoreTest, SharedStoreServesQuorTextFromAnyThread) {
    write(bundleDir() / "de.json",
          R"({"strings":{"Save":"Speichern"},"templates":{"Connected to {0}":"Verbunden mit {0}"}})");
    // Counts mismatches from all threads; the atomic keeps concurrent increments from being lost.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Thread 0 reloads the shared catalogs every 50 iterations while the others keep
                // reading, so lookups must keep returning full results during a reload.
                if (t == 0 && i % 50 == 0) QuorLocalizationStore::shared().reloadCatalogs();
                if (quorText("Save", "Kaydet", QuorLanguage::de) != "Speichern") ++wrong;
                // A template lookup through the quorText form that takes no key.
                if (quorText("Connected to X", "", QuorLanguage::de) != "Verbunden mit X") ++wrong;
                // Turkish still uses the given Turkish text while the German catalog is loaded.
                if (quorText("Save", "Kaydet", QuorLanguage::tr) != "Kaydet") ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace corvane
