#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvane {

// Counts wrong credentials per remote address so that a six-digit PIN cannot
// be guessed by brute force: once `limit` failures fall within `window`, the
// address is refused until enough of them have aged out. Not thread-safe; the
// server calls it under its lock.
class CompanionFailedAttemptLimiter {
public:
    using Clock = std::chrono::steady_clock;

    CompanionFailedAttemptLimiter(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

    // How long the address must still wait, or nothing when it may try.
    std::optional<Clock::duration> blockedFor(const std::string& address, Clock::time_point now);
    void recordFailure(const std::string& address, Clock::time_point now);

private:
    void forgetExpired(std::deque<Clock::time_point>& failures, Clock::time_point now) const;

    std::size_t limit_;
    Clock::duration window_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> failures_;
};

}  // namespace corvane
