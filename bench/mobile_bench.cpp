// Parsing 100,000 content-query rows (rows/s; BM_SplitLinesOnly is the floor:
// the same text only cut into lines), and discovering 5 Android phones through
// the fake adb (ms; BM_BareAdbRuns is the same 21 adb runs through the runner alone).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/android/AndroidTestSupport.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/AndroidDeviceEngine.hpp"
#include "mobile/AndroidParsers.hpp"
#include "support/FakeTools.hpp"

namespace {

using namespace corvane;
using testing::writeFile;

// Row count both parsers must return; any other count marks the run as failed.
constexpr int kRows = 100'000;
constexpr int kPhones = 5;

const std::string& smsRows() {
    static const std::string rows = [] {
        std::string out;
        for (int i = 0; i < kRows; ++i) {
            // Row 0 reads "Row: 0 _id=1000, address=+90555110, date=1700000000000, type=1,
            // body=Merhaba, see you at 0:00 near the station"; every tenth row, row 0 included, is
            // followed by an extra line with no "Row:" prefix, yet BM_ParseSMS still expects
            // exactly kRows items.
            out += "Row: " + std::to_string(i) + " _id=" + std::to_string(1000 + i) + ", address=+9055511" +
                   std::to_string(i % 500) + ", date=" + std::to_string(1'700'000'000'000LL + i * 1000LL) +
                   ", type=" + std::to_string(1 + i % 2) + ", body=Merhaba, see you at " + std::to_string(i % 24) +
                   ":00 near the station";
            // One message in ten has a second line.
            out += i % 10 == 0 ? "\r\nand a second line, too\r\n" : "\r\n";
        }
        return out;
    }();
    return rows;
}

const std::string& callRows() {
    // One line per row; the number cycles through 700 values and type through 1 to 3.
    static const std::string rows = [] {
        std::string out;
        for (int i = 0; i < kRows; ++i)
            out += "Row: " + std::to_string(i) + " _id=" + std::to_string(i) + ", number=+9055511" +
                   std::to_string(i % 700) + ", date=" + std::to_string(1'700'000'000'000LL + i * 7919LL) +
                   ", duration=" + std::to_string(i % 600) + ", type=" + std::to_string(1 + i % 3) + "\r\n";
        return out;
    }();
    return rows;
}

void BM_ParseSMS(benchmark::State& state) {
    for (auto _ : state) {
        const auto items = AndroidParsers::parseContentQuerySMS(smsRows(), TimePoint{});
        if (items.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(items.data());
    }
    // Items are rows, so the rate reads as rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);  // rows
}
BENCHMARK(BM_ParseSMS)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseCallLog(benchmark::State& state) {
    for (auto _ : state) {
        const auto records = AndroidParsers::parseContentQueryCallLog(callRows(), TimePoint{});
        if (records.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);  // rows
}
BENCHMARK(BM_ParseCallLog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplitLinesOnly(benchmark::State& state) {
    // Reports the same kRows items as the parsers although the text has 10,000 more lines, so the
    // rates compare directly.
    for (auto _ : state) benchmark::DoNotOptimize(text::splitLines(smsRows()).size());
    state.SetItemsProcessed(state.iterations() * kRows);  // rows
}
BENCHMARK(BM_SplitLinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fake adb's answers for `kPhones` ready phones.
void makeScenario(const std::filesystem::path& dir) {
    // One devices -l listing plus four answer files per phone: 1 + 4 × 5 = 21, the same count of
    // adb runs that BM_BareAdbRuns repeats.
    std::string list = "List of devices attached\n";
    for (int i = 0; i < kPhones; ++i) {
        // Serials run from R5CT30ABC0 to R5CT30ABC4; each gets its own answer files under a
        // -s_<serial>_shell_ prefix, all with the same model, release, battery and /data figures.
        const std::string serial = "R5CT30ABC" + std::to_string(i);
        list += serial + " device usb:1-" + std::to_string(i) + " model:SM_S901B transport_id:" + std::to_string(i) + "\n";
        const std::string prefix = (dir / ("-s_" + serial + "_shell_")).string();
        writeFile(prefix + "getprop_ro.product.model.out", "SM-S901B\n");
        writeFile(prefix + "getprop_ro.build.version.release.out", "14\n");
        writeFile(prefix + "dumpsys_battery.out", "  level: 85\n  temperature: 291\n");
        writeFile(prefix + "df_-k_%data.out", "Filesystem 1K-blocks Used Available Use% Mounted on\n"
                                              "/dev/block/dm-5 1000 250 750 25% /data\n");
    }
    writeFile(dir / "devices_-l.out", list);
}

void BM_DiscoverFivePhones(benchmark::State& state) {
    const testing::TempDir scenario;
    // The scenario directory reaches the fake adb through FAKE_ADB_SCENARIO, and FAKE_ADB_RECORD
    // is removed so an inherited value cannot affect the run.
    makeScenario(scenario.path());
    ::setenv("FAKE_ADB_SCENARIO", scenario.path().c_str(), 1);
    ::unsetenv("FAKE_ADB_RECORD");
    MobileToolOptions options;
    options.resourcesDirectory = std::nullopt;
    // Puts the fake tools directory in the leading search directories, with no resources
    // directory, so the engine is pointed at the fake adb.
    options.leadingSearchDirectories = {testing::fakeToolsDir().string()};
    const AndroidDeviceEngine engine(options);
    for (auto _ : state) {
        const auto devices = engine.discoverDevices();
        // Five devices and a storage total on the last one show the prepared answers were used
        // down to the last phone.
        if (devices.size() != kPhones || !devices.back().storageTotalBytes) {
            state.SkipWithError("the fake adb did not answer as prepared");
            break;
        }
    }
}
BENCHMARK(BM_DiscoverFivePhones)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_BareAdbRuns(benchmark::State& state) {
    const testing::TempDir scenario;
    makeScenario(scenario.path());
    ::setenv("FAKE_ADB_SCENARIO", scenario.path().c_str(), 1);
    QuorProcessRequest request;
    request.executable = testing::fakeToolsDir() / "adb";
    request.arguments = {"-s", "R5CT30ABC0", "shell", "dumpsys", "battery"};
    // 21 runs of one battery query per iteration, the process count of a five-phone discovery
    // without any parsing.
    for (auto _ : state)
        for (int i = 0; i < 1 + 4 * kPhones; ++i) benchmark::DoNotOptimize(QuorProcessRunner::run(request));
}
BENCHMARK(BM_BareAdbRuns)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
