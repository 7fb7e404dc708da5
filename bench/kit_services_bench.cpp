/*
 * Times three shared services: QuorAppLogger::redactSecrets on a plain message and on one holding
 * credential-like text, writing one info entry through a logger in a temporary directory, and
 * running /bin/echo through QuorProcessRunner. Each benchmark reports items per second, one per
 * iteration.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kit/logging/QuorAppLogger.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace {

using namespace corvane;

const std::string kPlainMessage = "Connected device R58M123ABC over USB; battery 87%, screen 1080x2400";
// Holds a bearer header, a token= pair and an api_key field, unlike kPlainMessage.
const std::string kSecretMessage = "POST /api/v1/clipboard Authorization: Bearer abcdefgh12345678 token=xyz, api_key: sk-abcdefghij1234";

void BM_RedactSecrets(benchmark::State& state, const std::string& message) {
    for (auto _ : state) benchmark::DoNotOptimize(QuorAppLogger::redactSecrets(message));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RedactSecrets, plain, kPlainMessage);
BENCHMARK_CAPTURE(BM_RedactSecrets, withSecrets, kSecretMessage);

void BM_LogEntry(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, giving a fresh directory for the log files, which is
    // removed after timing.
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    QuorAppLogger logger("Corvane", dir, 2 * 1024 * 1024, 5, [] { return QuorAppVersion{"1.4.0", "57"}; });
    for (auto _ : state) logger.info(kPlainMessage, "adb");
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogEntry);

void BM_RunShortChild(benchmark::State& state) {
    QuorProcessRequest request;
    request.executable = "/bin/echo";
    request.arguments = {"device", "R58M123ABC"};
    for (auto _ : state) benchmark::DoNotOptimize(QuorProcessRunner::run(request));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunShortChild)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
