// Two attacks on a companion server with its production limits, from loopback
// addresses (all of 127.0.0.0/8 reaches the server on Linux):
//  1. PIN guessing: wrong PINs from ADDRESSES addresses (default 250) in turn,
//     as fast as the server answers, for GUESS_SECONDS (default 20). Prints the
//     guesses the server checked (401) and those it refused unchecked (429).
//  2. Held connections: 30 addresses (in one /24, then each in its own) keep 32 connections each open (a third
//     without a complete head, a third answered and never read nor closed, a
//     third trickling a clipboard body with the right PIN), reopening any the
//     server closes, while an honest peer asks for health every 50 ms for
//     HOLD_SECONDS (default 10). Prints the probes answered within 1 s.
// Usage: build/bench/bench_companion_attacks

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/companion/CompanionTestClient.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "kit/logging/QuorAppLogger.hpp"

namespace {

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

struct Server {
    std::filesystem::path scratch;
    std::unique_ptr<LinkCompanionServer> server;
    std::uint16_t port = 0;

    Server() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-attacks-XXXXXX").string();
        scratch = ::mkdtemp(pattern.data());
        CompanionServerOptions options;
        options.listenAddresses = {"127.0.0.1"};
        options.logger = std::make_shared<QuorAppLogger>("CorvaneBench", scratch / "logs", 1 << 20, 1, nullptr);
        server = std::make_unique<LinkCompanionServer>("Bench", scratch / "downloads", true, "123456",
                                                       "0123456789abcdef01234567", options);
        port = server->start(0, false, {});
    }
    ~Server() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
};

void guessPINs() {
    const int addresses = setting("ADDRESSES", 250);
    const auto span = std::chrono::seconds(setting("GUESS_SECONDS", 20));
    Server target;
    std::size_t checked = 0, refused = 0, other = 0;
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < span; ++i) {
        const int n = i % addresses;
        const std::string address = "127.0.1" + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
        char pin[8];
        std::snprintf(pin, sizeof pin, "%06d", 100000 + i % 800000);
        const auto status =
            roundTrip(target.port, "GET /api/v1/status HTTP/1.1\r\nX-Corvane-Pin: " + std::string(pin) + "\r\n\r\n",
                      address.c_str())
                .status;
        if (status == "401 Unauthorized") {
            ++checked;
        } else if (status == "429 Too Many Requests") {
            ++refused;
        } else {
            ++other;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("pin guessing: %d addresses, %.1f s: %zu guesses checked, %zu refused unchecked, %zu other\n",
                addresses, seconds, checked, refused, other);
    std::printf("pin guessing: checked per minute while it lasted: %.0f\n", checked / seconds * 60);
}

// One attacking connection and the bytes that put it into its state.
struct Held {
    std::unique_ptr<TestConnection> connection;
    std::string address;
    int state = 0;
};

void open(Held& held, std::uint16_t port) {
    static const std::string requests[] = {
        "GET /api/v1/health HTTP/1.1\r\nX-Filler: ",
        "GET /api/v1/health HTTP/1.1\r\n\r\n",
        "POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: 100000\r\n\r\n{\"text\":\"",
    };
    held.connection = std::make_unique<TestConnection>(port, held.address.c_str());
    held.connection->send(requests[held.state]);
}

// `spread`: each attacking address in a /24 of its own, else all in one.
void holdConnections(bool spread) {
    const auto span = std::chrono::seconds(setting("HOLD_SECONDS", 10));
    Server target;
    std::vector<Held> held;
    for (int a = 0; a < 30; ++a) {
        const std::string address = spread ? "127.0." + std::to_string(100 + a) + ".1" : "127.0.2." + std::to_string(1 + a);
        for (int i = 0; i < 32; ++i) held.push_back({nullptr, address, i % 3});
    }
    for (auto& connection : held) open(connection, target.port);
    std::atomic<bool> done{false};
    std::atomic<std::size_t> reopened{0};
    // The attacker keeps every slot it can: what the server closed is opened again, trickles go on.
    std::thread attacker([&] {
        while (!done) {
            for (auto& connection : held) {
                if (done) break;
                if (connection.connection->waitForClose(0ms)) {
                    open(connection, target.port);
                    ++reopened;
                } else if (connection.state != 1) {
                    connection.connection->send("a");
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    std::this_thread::sleep_for(1s);
    std::vector<double> latencies;
    std::size_t answered = 0, failed = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < span) {
        const auto asked = Clock::now();
        TestConnection probe(target.port, "127.0.3.1");
        probe.send("GET /api/v1/health HTTP/1.1\r\n\r\n");
        const auto answer = probe.receiveAll(1s);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        if (answer.status == "200 OK" && ms < 1000) {
            ++answered;
            latencies.push_back(ms);
        } else {
            ++failed;
        }
        std::this_thread::sleep_for(50ms);
    }
    done = true;
    attacker.join();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[std::size_t(q * (latencies.size() - 1))]; };
    std::printf("held connections: 30 addresses x 32 (%s), %zu reopened by the attacker\n",
                spread ? "30 networks" : "one /24", reopened.load());
    std::printf("held connections: health answered within 1 s: %zu of %zu (p50 %.1f ms, max %.1f ms)\n", answered,
                answered + failed, at(0.5), at(1.0));
}

}  // namespace

int main() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    guessPINs();
    holdConnections(false);
    holdConnections(true);
    return 0;
}
