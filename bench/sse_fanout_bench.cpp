// Opens 24 event streams on loopback, sets the outgoing clipboard 10,000 times
// and measures how fast the events reach all 24 readers, checking that every
// reader saw the last one. Reports the process's peak resident memory.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "kit/logging/QuorAppLogger.hpp"

namespace {

using namespace corvane;
using namespace std::chrono_literals;

// Number of concurrent event streams, each read by its own thread.
constexpr int kStreams = 24;
constexpr int kEvents = 10000;

// Counts the clipboard events of one stream until the last one has arrived.
struct Reader {
    explicit Reader(std::uint16_t port) : connection(port) {
        // The pin matches the one the server is constructed with; headOK records whether exactly
        // the expected stream head arrived within five seconds.
        connection.send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
        headOK = connection.receive(CompanionEventStream::head().size(), 5s) == CompanionEventStream::head();
    }

    // Reads chunks of up to 64 KiB with a 20 ms wait, counting clipboard markers until lastEvent
    // is seen or the connection closes.
    void run(const std::string& lastEvent) {
        static constexpr std::string_view marker = "event: clipboard\n";
        // Each search carries over fewer bytes than its pattern: a match split
        // between two reads is found, none is counted twice.
        std::string markerWindow, lastWindow;
        while (!sawLast) {
            const std::string chunk = connection.receive(1 << 16, 20ms);
            if (chunk.empty()) {
                // No data and a closed connection end the reader with sawLast still false.
                if (connection.waitForClose(0ms)) return;
                continue;
            }
            markerWindow += chunk;
            for (auto at = markerWindow.find(marker); at != std::string::npos;
                 at = markerWindow.find(marker, at + marker.size())) {
                ++events;
            }
            // For this 17-byte marker, 16 bytes are kept.
            markerWindow.erase(0, markerWindow.size() - std::min(markerWindow.size(), marker.size() - 1));
            lastWindow += chunk;
            sawLast = lastWindow.find(lastEvent) != std::string::npos;
            lastWindow.erase(0, lastWindow.size() - std::min(lastWindow.size(), lastEvent.size() - 1));
        }
    }

    testing::TestConnection connection;
    bool headOK = false;
    // Atomic because the reader's thread writes it while it is the loop condition; main reads it
    // after join.
    std::atomic<bool> sawLast{false};
    // Written only by the reader's thread and read by main after join.
    long events = 0;
};

void BM_EventStreamFanOut(benchmark::State& state) {
    const auto scratch = std::filesystem::temp_directory_path() / "corvane-sse-bench";
    CompanionServerOptions options;
    options.listenAddresses = {"127.0.0.1"};
    options.logger = std::make_shared<QuorAppLogger>("CorvaneBench", scratch, 1 << 20, 1, nullptr);
    LinkCompanionServer server("bench", scratch, true, "123456", "", options);
    // Readers connect to the port that start returns.
    const auto port = server.start(0, false, {});

    for (auto _ : state) {
        std::vector<std::unique_ptr<Reader>> readers;
        // Streams are opened and their heads checked before the clock starts.
        for (int i = 0; i < kStreams; ++i) readers.push_back(std::make_unique<Reader>(port));
        const std::string lastText = "clipboard " + std::to_string(kEvents - 1);
        // For 10,000 events this is "text":"clipboard 9999"} and a blank line; the closing quote
        // keeps earlier texts such as "clipboard 999" from matching.
        const std::string lastEvent = "\"text\":\"" + lastText + "\"}\n\n";

        const auto started = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (auto& reader : readers) threads.emplace_back([&reader, &lastEvent] { reader->run(lastEvent); });
        // Events are set on this thread while the readers already run, so the time covers delivery
        // to all 24 streams.
        for (int i = 0; i < kEvents; ++i) server.setLatestOutgoingClipboard("clipboard " + std::to_string(i));
        for (auto& thread : threads) thread.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Manual time replaces the framework's own and covers thread start, all sets and the last
        // join.
        state.SetIterationTime(seconds);

        long delivered = 0;
        int sawLast = 0, heads = 0;
        for (const auto& reader : readers) {
            delivered += reader->events;
            sawLast += reader->sawLast ? 1 : 0;
            heads += reader->headOK ? 1 : 0;
        }
        state.counters["events_per_s"] = static_cast<double>(delivered) / seconds;
        state.counters["delivered"] = static_cast<double>(delivered);
        state.counters["streams_that_saw_last"] = sawLast;
        state.counters["stream_heads_ok"] = heads;
    }
    server.stop();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB; it covers the server and every
    // reader in this process.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}
// One iteration, timed by SetIterationTime.
BENCHMARK(BM_EventStreamFanOut)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
