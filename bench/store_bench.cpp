// Each benchmark times its own operation and, in the same run, the bare file
// operation on the same bytes (atomic write, whole-file read, directory scan
// with reads); the counter "vs_bare" is the ratio of the two, "ms" the
// operation's mean time in milliseconds.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/store/LinkStore.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

// Owns a fresh directory under the system temp directory for one benchmark and deletes it, with
// everything written into it, when destroyed.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, which is why the pattern is a mutable
        // string passed through data().
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Builds count notifications with timestamps one second apart from a fixed base, so only the UUIDs
// differ between runs; for i = 3 the body reads "code is 481003".
std::vector<MirroredNotification> notifications(int count) {
    std::vector<MirroredNotification> list;
    const TimePoint base(std::chrono::seconds(1'800'000'000));
    for (int i = 0; i < count; ++i) {
        list.emplace_back(Uuid::random(), "Messages", "Message from Ada " + std::to_string(i),
                          "Your verification code is 48" + std::to_string(1000 + i) + ". It expires in 10 minutes.",
                          "Pixel 8", base + std::chrono::seconds(i));
    }
    return list;
}

// Runs `operation` in the benchmark loop and `bare` as often, and reports both.
void measure(benchmark::State& state, const std::function<void()>& operation, const std::function<void()>& bare) {
    Clock::duration operationTime{}, bareTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        operation();
        // Only the operation is timed while the framework's clock runs; the bare call runs while
        // it is paused, so the library's own time covers the operation alone and the bare time is
        // summed by hand.
        operationTime += Clock::now() - start;
        state.PauseTiming();
        start = Clock::now();
        bare();
        bareTime += Clock::now() - start;
        state.ResumeTiming();
    }
    // Both sums become per-iteration means: 300 ms of operation and 150 ms of bare time over 100
    // iterations give ms = 3, bare_ms = 1.5 and vs_bare = 2.0.
    const auto n = static_cast<double>(state.iterations());
    const double operationMs = std::chrono::duration<double, std::milli>(operationTime).count() / n;
    const double bareMs = std::chrono::duration<double, std::milli>(bareTime).count() / n;
    state.counters["ms"] = operationMs;
    state.counters["bare_ms"] = bareMs;
    // A bare mean of zero reports 0 instead of dividing by it.
    state.counters["vs_bare"] = bareMs > 0 ? operationMs / bareMs : 0;
}

void BM_SaveNotifications200(benchmark::State& state) {
    ScratchDir dir;
    const LinkStore store(dir.path() / "store", std::make_shared<QuorAppLogger>("Bench", dir.path() / "logs", 1 << 20, 1, nullptr));
    const auto list = notifications(200);
    // One save before timing creates the store file, so its bytes can be read for the bare side
    // and every timed save has written the same list once already.
    store.saveNotifications(list);
    const auto bytes = files::readAll(dir.path() / "store" / "notifications.json").value_or("");
    // The bare side atomically writes the bytes the store produced, so both sides write the same
    // content.
    measure(state, [&] { store.saveNotifications(list); },
            [&] { files::writeAtomically(dir.path() / "bare.json", bytes); });
}
BENCHMARK(BM_SaveNotifications200)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LoadNotifications200(benchmark::State& state) {
    ScratchDir dir;
    const LinkStore store(dir.path() / "store");
    // Saved once outside the loop; every timed load reads the same 200-entry file.
    store.saveNotifications(notifications(200));
    const auto file = dir.path() / "store" / "notifications.json";
    // DoNotOptimize keeps each result alive, so neither read can be dropped as unused.
    measure(state, [&] { benchmark::DoNotOptimize(store.loadNotifications()); },
            [&] { benchmark::DoNotOptimize(files::readAll(file)); });
}
BENCHMARK(BM_LoadNotifications200)->Unit(benchmark::kMillisecond)->MinTime(1.0);

QuorLiveActivityTile corvaneTile() {
    return LinkStore::makeLiveActivityTile({}, 0, 2, true, false);
}

void BM_PublishTile(benchmark::State& state) {
    ScratchDir dir;
    const QuorSuiteTelemetryBus bus(dir.path());
    const auto tile = corvaneTile();
    // One publish happens before timing, so the timed loop repeats a publish of a tile already
    // published once.
    bus.publishLiveTile(tile, false);
    // The bare side writes the tile's own encoding, the same bytes the publish is compared
    // against.
    const auto bytes = tile.encode();
    measure(state, [&] { bus.publishLiveTile(tile, false); },
            [&] { files::writeAtomically(dir.path() / "bare.json", bytes); });
}
BENCHMARK(BM_PublishTile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReadTiles50Apps(benchmark::State& state) {
    ScratchDir dir;
    const QuorSuiteTelemetryBus bus(dir.path());
    const auto bytes = corvaneTile().encode();
    // Fifty publishers' files; every one decodes as Corvane's tile of this live process.
    std::filesystem::create_directories(bus.tilesDirectory());
    // All fifty files hold the same encoded tile, so each timed read goes through fifty identical
    // entries.
    for (int i = 0; i < 50; ++i) files::writeAtomically(bus.tilesDirectory() / ("app" + std::to_string(i) + ".json"), bytes);
    measure(state, [&] { benchmark::DoNotOptimize(bus.readLiveTiles(std::chrono::system_clock::now(), 60)); },
            [&] {
                // The bare side lists the same directory and reads every file whole, without
                // decoding any of them.
                for (const auto& entry : std::filesystem::directory_iterator(bus.tilesDirectory())) {
                    benchmark::DoNotOptimize(files::readAll(entry.path()));
                }
            });
}
BENCHMARK(BM_ReadTiles50Apps)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
BENCHMARK_MAIN();
