// A refresh with telemetry is one `adb devices -l` plus six runs per ready
// device. BM_Refresh measures whole refreshes against the fake adb;
// BM_BareAdbRuns runs the same number of fake adb processes through the
// runner alone, so the difference is the bridge's own overhead per refresh.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/android/AndroidADBParser.hpp"
#include "core/android/AndroidADBService.hpp"
#include "core/android/AndroidLogLineAssembler.hpp"
#include "core/android/AndroidTestSupport.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "support/FakeTools.hpp"

namespace {

using namespace corvane;
using testing::androidTestDir;
using testing::captured;
using testing::writeFile;

// Fills `dir` as the fake adb's scenario folder with `ready` phones that answer every enrichment step.
void makeScenario(const std::filesystem::path& dir, int ready) {
    // The first line matches the header adb prints before its device list. Each ready device then
    // adds one "device" line with its own usb path and transport id, so ready = 5 gives serials
    // ending 0 to 4 and transport ids 1 to 5.
    std::string list = "List of devices attached\n";
    for (int i = 0; i < ready; ++i) {
        const std::string serial = "R5CW30ABCD" + std::to_string(i);
        list += serial + "            device usb:1-" + std::to_string(i) +
                " product:dm3qxxx model:SM_S918B device:dm3q transport_id:" + std::to_string(i + 1) + "\n";
        // Each answer file is named from the adb arguments joined with underscores and prefixed by
        // the device's "-s <serial> shell" part, as the names below show.
        const std::string prefix = (dir / ("-s_" + serial + "_shell_")).string();
        // These are the six per-device answers that make up "six runs per ready device". The last
        // three replay captured real output, so the parsers work on realistic text.
        writeFile(prefix + "getprop_ro.product.manufacturer.out", "samsung\n");
        writeFile(prefix + "getprop_ro.product.model.out", "SM-S918B\n");
        writeFile(prefix + "getprop_ro.build.version.release.out", "14\n");
        writeFile(prefix + "dumpsys_battery.out", captured("battery-samsung-s23.txt"));
        writeFile(prefix + "wm_size.out", captured("wm-size-override.txt"));
        writeFile(prefix + "ip_route.out", captured("ip-route-mobile-and-wifi.txt"));
    }
    // The list is written only after the loop, so it names exactly the devices whose answer files
    // now exist.
    writeFile(dir / "devices_-l.out", list);
}

// No resources directory is set, and the fake tools folder comes first among the search
// directories, so the service picks up the fake adb.
AndroidADBServiceOptions fakeToolOptions() {
    AndroidADBServiceOptions options;
    options.resourcesDirectory = std::nullopt;
    options.leadingSearchDirectories = {testing::fakeToolsDir().string()};
    return options;
}

void BM_Refresh(benchmark::State& state) {
    // The argument is the number of ready devices: 1 or 5, as registered below.
    const int ready = static_cast<int>(state.range(0));
    const testing::TempDir scenario;
    makeScenario(scenario.path(), ready);
    ::setenv("FAKE_ADB_SCENARIO", scenario.path().c_str(), 1);
    ::unsetenv("FAKE_ADB_RECORD");
    // The service is built once, before the timed loop, so its construction is not part of any
    // refresh.
    AndroidADBService service(fakeToolOptions());
    for (auto _ : state) {
        const auto devices = service.listDevices(true);
        // Stops the run as an error when the fake adb gave back too few devices or no battery for
        // the last one. This keeps the timing from measuring a refresh that skipped its enrichment
        // steps.
        if (devices.size() != static_cast<std::size_t>(ready) || !devices.back().battery) {
            state.SkipWithError("the fake adb did not answer as prepared");
            break;
        }
    }
    // One item is one refresh, so the items/s figure reads as refreshes per second.
    state.SetItemsProcessed(state.iterations());  // refreshes
}
// Real time is used because most of the work happens in child adb processes, which the benchmark's
// CPU timer does not count.
BENCHMARK(BM_Refresh)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_BareAdbRuns(benchmark::State& state) {
    const int ready = static_cast<int>(state.range(0));
    const testing::TempDir scenario;
    // The same scenario is needed here so the fake adb finds the battery answer file that the
    // request below asks for.
    makeScenario(scenario.path(), ready);
    ::setenv("FAKE_ADB_SCENARIO", scenario.path().c_str(), 1);
    QuorProcessRequest request;
    request.executable = testing::fakeToolsDir() / "adb";
    request.arguments = {"-s", "R5CW30ABCD0", "shell", "dumpsys", "battery"};
    // One devices listing plus six runs for each ready device: 1 device gives 7 runs and 5 devices
    // give 31.
    const int runs = 1 + 6 * ready;
    for (auto _ : state)
        for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(QuorProcessRunner::run(request));
    state.SetItemsProcessed(state.iterations());  // refresh equivalents
}
BENCHMARK(BM_BareAdbRuns)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

template <typename Parse>
void parserBenchmark(benchmark::State& state, const std::string& file, Parse parse) {
    // The captured file is read once, outside the loop, so file reading is not timed.
    const std::string text = captured(file);
    for (auto _ : state) benchmark::DoNotOptimize(parse(text));
    // The bytes parsed per iteration are the whole text, so the output shows parser throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ParseDevices(benchmark::State& state) {
    // A default time point is passed because the parse result is only kept alive, never examined.
    parserBenchmark(state, "devices-l-windows.txt",
                    [](const std::string& text) { return AndroidADBParser::parseDevicesOutput(text, TimePoint{}); });
}
BENCHMARK(BM_ParseDevices);

void BM_ParseBattery(benchmark::State& state) {
    parserBenchmark(state, "battery-samsung-s23.txt", AndroidADBParser::parseDumpsysBattery);
}
BENCHMARK(BM_ParseBattery);

void BM_ParseWindowManagerSize(benchmark::State& state) {
    parserBenchmark(state, "wm-size-override.txt", AndroidADBParser::parseWindowManagerSize);
}
BENCHMARK(BM_ParseWindowManagerSize);

void BM_ParseIPRoute(benchmark::State& state) {
    parserBenchmark(state, "ip-route-mobile-and-wifi.txt", AndroidADBParser::parseWiFiIPAddress);
}
BENCHMARK(BM_ParseIPRoute);

// The log stream's line assembly, fed the captured log in 4 KiB reads.
void BM_LogLineAssembly(benchmark::State& state) {
    std::string log;
    // The sample is repeated until the log reaches at least 1 << 20 = 1,048,576 bytes, so the last
    // copy may take it past that size.
    const std::string sample = captured("logcat.txt");
    while (log.size() < (1 << 20)) log += sample;
    for (auto _ : state) {
        // A fresh assembler each iteration keeps a partial line from carrying over into the next
        // pass.
        AndroidLogLineAssembler assembler;
        std::size_t lines = 0;
        // substr clamps the last slice, so a tail shorter than 4096 bytes is fed whole. Lines that
        // cross a slice edge are left for the assembler to join.
        for (std::size_t offset = 0; offset < log.size(); offset += 4096)
            lines += assembler.feed(std::string_view(log).substr(offset, 4096)).size();
        // finish() returns whatever trailing line had no newline when the input ended.
        lines += assembler.finish().size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_LogLineAssembly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
