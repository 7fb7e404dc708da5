// Loopback MJPEG viewers for bench/display_viewers.sh: opens several display
// streams of a running `corvane serve --display`, reads them for a fixed time
// (one or more of them deliberately slowly) and prints, per viewer and as a
// summary, the frames received and their rate.
//
// Usage: bench_display_viewers --port P --token T [--viewers 8] [--slow 1]
//                              [--slow-bytes-per-second 262144] [--seconds 60]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Text.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// One stream: its answer head, then parts whose images are skipped by their length.
struct Viewer {
    // Socket from connectTo, or -1 when the connection failed.
    int fd = -1;
    bool slow = false;
    // Cleared on end of stream, a receive error or a stream that consume rejects; the descriptor
    // itself is closed only at the end of main.
    bool open = true;
    // False until the HTTP answer head has been read; every later head is a part head.
    bool headRead = false;
    std::string header;       // the answer head or a part head being gathered
    std::size_t skipping = 0;  // image bytes (and the CR LF after them) still to pass over
    long long frames = 0;
    long long bytes = 0;
    double allowance = 0;  // slow viewers: bytes they may read now

    // Takes what arrived; false when the stream no longer makes sense.
    bool consume(std::string_view data) {
        bytes += static_cast<long long>(data.size());
        while (!data.empty()) {
            if (skipping > 0) {
                const std::size_t n = std::min(skipping, data.size());
                skipping -= n;
                data.remove_prefix(n);
                // A frame counts only once its image and the CR LF after it have been passed.
                if (skipping == 0) ++frames;
                continue;
            }
            const std::size_t before = header.size();
            header.append(data);
            // Starting three bytes before the new data finds a CR LF CR LF split across two reads;
            // the earlier bytes were already searched.
            const auto end = header.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
            if (end == std::string::npos) {
                // A head with no end after 4 KiB is taken as a broken stream.
                if (header.size() > 4096) return false;
                return true;
            }
            // How much of this call's data the head took, terminator included: with 10 bytes
            // gathered before and the terminator at 12, 12 + 4 - 10 = 6 bytes; the rest of data
            // stays for the next pass.
            const std::size_t used = end + 4 - before;
            data.remove_prefix(used);
            const std::string head = header.substr(0, end);
            header.clear();
            if (!headRead) {
                headRead = true;
                // The first head must be a 200 answer; anything else ends the viewer.
                if (!head.starts_with("HTTP/1.1 200 OK")) return false;
                continue;
            }
            constexpr std::string_view field = "Content-Length: ";
            const auto at = head.find(field);
            // A part head without a positive Content-Length cannot be skipped, so the stream is
            // dropped.
            if (at == std::string::npos) return false;
            const auto lineEnd = head.find("\r\n", at);
            const auto length = corvane::text::parseInt64(
                std::string_view(head).substr(at + field.size(), lineEnd == std::string::npos ? std::string::npos
                                                                                              : lineEnd - at - field.size()));
            if (!length || *length <= 0) return false;
            // The image plus the CR LF that follows it before the next part head.
            skipping = static_cast<std::size_t>(*length) + 2;
        }
        return true;
    }
};

int connectTo(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Any failed step closes the socket and returns -1; MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE, and a short send counts as failure.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

std::string fixed(double value, int decimals) { return corvane::text::formatFixed(value, decimals); }

}  // namespace

int main(int argc, char** argv) {
    long long port = 0;
    std::string token;
    long long viewerCount = 8, slowCount = 1, slowBytesPerSecond = 256 * 1024, seconds = 60;
    // Arguments are read as name-value pairs; a trailing name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string value = argv[i + 1];
        long long* target = name == "--port"                    ? &port
                            : name == "--viewers"               ? &viewerCount
                            : name == "--slow"                  ? &slowCount
                            : name == "--slow-bytes-per-second" ? &slowBytesPerSecond
                            : name == "--seconds"               ? &seconds
                                                                : nullptr;
        if (name == "--token") {
            token = value;
        } else if (!target || !corvane::text::parseInt64(value)) {
            std::cerr << "bench_display_viewers: bad argument " << name << "\n";
            return 2;
        } else {
            *target = *corvane::text::parseInt64(value);
        }
    }
    // At least one viewer, no more slow viewers than viewers, and a port that fits in 16 bits.
    if (port <= 0 || port > 65535 || viewerCount < 1 || slowCount < 0 || slowCount > viewerCount || seconds < 1) {
        std::cerr << "usage: bench_display_viewers --port P --token T [--viewers 8] [--slow 1] "
                     "[--slow-bytes-per-second B] [--seconds S]\n";
        return 2;
    }

    const std::string request = "GET /stream/display.mjpg?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<Viewer> viewers(static_cast<std::size_t>(viewerCount));
    for (std::size_t i = 0; i < viewers.size(); ++i) {
        viewers[i].fd = connectTo(static_cast<std::uint16_t>(port), request);
        // The last slowCount viewers are slow: with 8 viewers and --slow 1, only the eighth.
        viewers[i].slow = static_cast<long long>(i) >= viewerCount - slowCount;
        if (viewers[i].fd < 0) {
            std::cerr << "bench_display_viewers: cannot connect to port " << port << "\n";
            return 1;
        }
    }

    // One 256 KiB buffer for every read; consume copies what it keeps into header.
    std::vector<char> buffer(256 * 1024);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto lastRefill = start;
    std::vector<pollfd> entries;
    std::vector<Viewer*> polled;
    while (true) {
        const auto now = Clock::now();
        if (now >= end) break;
        // Slow viewers earn their reading allowance over time, at most one second's worth.
        const double earned = std::chrono::duration<double>(now - lastRefill).count() * static_cast<double>(slowBytesPerSecond);
        lastRefill = now;
        entries.clear();
        polled.clear();
        for (auto& viewer : viewers) {
            if (!viewer.open) continue;
            if (viewer.slow) {
                viewer.allowance = std::min(viewer.allowance + earned, static_cast<double>(slowBytesPerSecond));
                // A slow viewer with less than 1 KiB of allowance is left out of poll, so nothing
                // is read from its socket until it earns more.
                if (viewer.allowance < 1024) continue;
            }
            entries.push_back({viewer.fd, POLLIN, 0});
            polled.push_back(&viewer);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // A wait of at most 10 ms lets allowances refill and the deadline be checked; a failed
        // poll just starts another pass.
        if (::poll(entries.data(), entries.size(), static_cast<int>(std::min<long long>(left, 10))) < 0) continue;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].revents == 0) continue;
            Viewer& viewer = *polled[i];
            std::size_t wanted = buffer.size();
            // Slow viewers read no more than their allowance, which is at least 1024 here because
            // smaller ones were not polled.
            if (viewer.slow) wanted = std::min(wanted, static_cast<std::size_t>(viewer.allowance));
            const auto got = ::recv(viewer.fd, buffer.data(), wanted, 0);
            // End of stream, a receive error or a rejected stream closes the viewer; its counts so
            // far remain in the report.
            if (got <= 0 || !viewer.consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
                viewer.open = false;
                continue;
            }
            if (viewer.slow) viewer.allowance -= static_cast<double>(got);
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    double fastMin = 1e9, fastMax = 0, fastSum = 0;
    int fastCount = 0;
    for (std::size_t i = 0; i < viewers.size(); ++i) {
        const Viewer& viewer = viewers[i];
        // Rates are taken over the whole run, so a viewer closed early shows a lower rate.
        const double fps = static_cast<double>(viewer.frames) / elapsed;
        std::cout << "viewer " << i + 1 << (viewer.slow ? " (slow)" : " (fast)") << ": " << viewer.frames
                  << " frames, " << fixed(fps, 1) << " fps, " << fixed(static_cast<double>(viewer.bytes) / 1e6, 1)
                  << " MB" << (viewer.open ? "" : ", closed") << "\n";
        if (!viewer.slow) {
            fastMin = std::min(fastMin, fps);
            fastMax = std::max(fastMax, fps);
            fastSum += fps;
            ++fastCount;
        }
        ::close(viewer.fd);
    }
    // No summary line when every viewer is slow.
    if (fastCount > 0) {
        std::cout << "fast viewers: min " << fixed(fastMin, 1) << " fps, mean " << fixed(fastSum / fastCount, 1)
                  << " fps, max " << fixed(fastMax, 1) << " fps over " << fixed(elapsed, 1) << " s\n";
    }
    return 0;
}
