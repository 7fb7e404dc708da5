// quorText on a German catalog of 400 strings and 120 templates: exact hits,
// template hits (through the prefix and the suffix index), misses that fall
// back to English, and Turkish. Then the LZFSE decoder on the largest
// reference vector (3.8 MB of catalog JSON), reported in bytes per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "kit/localization/LzfseDecoder.hpp"
#include "kit/localization/QuorLocalizationStore.hpp"
#include "kit/localization/QuorText.hpp"

namespace {

using corvane::QuorLanguage;
using corvane::quorText;

// Sixteen words; i % 16 and (i / 16) % 16 index them so generated keys differ.
const char* const kWords[] = {"device", "screen", "file",    "clipboard", "display", "battery", "network", "mirror",
                              "phone",  "server", "session", "transfer",  "upload",  "stream",  "setting", "language"};

struct Corpus {
    std::vector<std::string> exact;
    std::vector<std::string> prefixTemplates;
    std::vector<std::string> suffixTemplates;
    std::vector<std::string> misses;
};

// Writes the catalog into a fresh folder that the shared store searches first.
const Corpus& corpus() {
    // Built once on first call; each benchmark calls corpus() before its timed loop, so writing
    // and preloading the catalog are not measured.
    static const Corpus corpus = [] {
        Corpus c;
        nlohmann::json strings = nlohmann::json::object();
        nlohmann::json templates = nlohmann::json::object();
        for (int i = 0; i < 400; ++i) {
            // For i = 17 this gives "The screen screen is ready #17", stored as "Das Ding 17 ist
            // bereit"; its miss is the same text after "Nothing ".
            std::string en = std::string("The ") + kWords[i % 16] + " " + kWords[(i / 16) % 16] + " is ready #" +
                             std::to_string(i);
            strings[en] = "Das Ding " + std::to_string(i) + " ist bereit";
            c.exact.push_back(en);
            c.misses.push_back("Nothing " + en);
        }
        for (int i = 0; i < 100; ++i) {
            // For i = 3 the template is "clipboard 3 connected to {0}" and the lookup text
            // "clipboard 3 connected to Pixel 3", which shares only its fixed beginning.
            const std::string lead = std::string(kWords[i % 16]) + " " + std::to_string(i) + " connected to ";
            templates[lead + "{0}"] = "verbunden mit {0} (" + std::to_string(i) + ")";
            c.prefixTemplates.push_back(lead + "Pixel " + std::to_string(i));
        }
        for (int i = 0; i < 20; ++i) {
            // The placeholder leads, so only the fixed end can match: for i = 2 the template is
            // "{0} of {1} files moved 2" and the text "2 of 10 files moved 2".
            const std::string tail = " of {1} " + std::string(kWords[i % 16]) + "s moved " + std::to_string(i);
            templates["{0}" + tail] = "{1} verschoben, davon {0}";
            c.suffixTemplates.push_back(std::to_string(i) + " of 10 " + kWords[i % 16] + "s moved " + std::to_string(i));
        }
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        const std::filesystem::path dir = ::mkdtemp(pattern);
        std::ofstream(dir / "de.json") << nlohmann::json({{"strings", strings}, {"templates", templates}}).dump();
        // Registered before preloading so the preload reads this de.json.
        corvane::QuorLocalizationStore::shared().registerSearchDirectory(dir);
        corvane::QuorLocalizationStore::shared().preloadIfNeeded(QuorLanguage::de);
        std::filesystem::remove_all(dir);  // the catalog stays cached
        return c;
    }();
    return corpus;
}

// Cycles through texts in order, wrapping to the first, so consecutive lookups use different
// strings; "Türkçe metin" is passed as the Turkish text.
void runLookups(benchmark::State& state, const std::vector<std::string>& texts, QuorLanguage language) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorText(texts[i], "Türkçe metin", language));
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_QuorTextExactHit(benchmark::State& state) { runLookups(state, corpus().exact, QuorLanguage::de); }
void BM_QuorTextPrefixTemplateHit(benchmark::State& state) { runLookups(state, corpus().prefixTemplates, QuorLanguage::de); }
void BM_QuorTextSuffixTemplateHit(benchmark::State& state) { runLookups(state, corpus().suffixTemplates, QuorLanguage::de); }
void BM_QuorTextMissFallsBackToEnglish(benchmark::State& state) { runLookups(state, corpus().misses, QuorLanguage::de); }
// The German corpus looked up in Turkish; this file writes no Turkish catalog.
void BM_QuorTextTurkish(benchmark::State& state) { runLookups(state, corpus().exact, QuorLanguage::tr); }

// In the current language: the stored preference (or the system's languages) is consulted per call.
void BM_QuorTextCurrentLanguage(benchmark::State& state) {
    // Calling corpus() here also loads the German catalog before timing.
    const auto& texts = corpus().exact;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorText(texts[i], "Türkçe metin"));
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_QuorTextExactHit);
BENCHMARK(BM_QuorTextPrefixTemplateHit);
BENCHMARK(BM_QuorTextSuffixTemplateHit);
BENCHMARK(BM_QuorTextMissFallsBackToEnglish);
BENCHMARK(BM_QuorTextTurkish);
BENCHMARK(BM_QuorTextCurrentLanguage);

void BM_LzfseDecodeLargeCatalog(benchmark::State& state) {
    std::ifstream in(CORVANE_LZFSE_FIXTURE, std::ios::binary);
    std::stringstream buffer;
    // The whole fixture is read into memory before timing, so only decoding is measured.
    buffer << in.rdbuf();
    const std::string compressed = buffer.str();
    std::size_t decodedBytes = 0;
    for (auto _ : state) {
        const auto decoded = corvane::lzfse::decode(compressed);
        if (!decoded) {
            // A vector that fails to decode aborts the benchmark with an error instead of
            // reporting a rate.
            state.SkipWithError("the reference vector did not decode");
            return;
        }
        decodedBytes = decoded->size();
        benchmark::DoNotOptimize(decoded->data());
    }
    // Rates are in decoded bytes: iterations times the size of the last output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decodedBytes));
}
BENCHMARK(BM_LzfseDecodeLargeCatalog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
