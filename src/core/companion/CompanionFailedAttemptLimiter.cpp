#include "core/companion/CompanionFailedAttemptLimiter.hpp"

#include <iterator>

namespace corvane {
namespace {

// Beyond this many tracked addresses, addresses without a recent failure are dropped.
constexpr std::size_t kPruneThreshold = 1024;

}  // namespace

void CompanionFailedAttemptLimiter::forgetExpired(std::deque<Clock::time_point>& failures, Clock::time_point now) const {
    while (!failures.empty() && now - failures.front() >= window_) failures.pop_front();
}

std::optional<CompanionFailedAttemptLimiter::Clock::duration>
CompanionFailedAttemptLimiter::blockedFor(const std::string& address, Clock::time_point now) {
    const auto it = failures_.find(address);
    if (it == failures_.end()) return std::nullopt;
    auto& failures = it->second;
    forgetExpired(failures, now);
    if (failures.size() < limit_) {
        if (failures.empty()) failures_.erase(it);
        return std::nullopt;
    }
    // At most `limit_` failures are kept: the address may try again once the oldest leaves the window.
    return failures.front() + window_ - now;
}

void CompanionFailedAttemptLimiter::recordFailure(const std::string& address, Clock::time_point now) {
    if (failures_.size() >= kPruneThreshold) {
        for (auto it = failures_.begin(); it != failures_.end();) {
            forgetExpired(it->second, now);
            it = it->second.empty() ? failures_.erase(it) : std::next(it);
        }
    }
    auto& failures = failures_[address];
    forgetExpired(failures, now);
    failures.push_back(now);
    // Only the newest `limit_` failures can ever matter.
    if (failures.size() > limit_) failures.pop_front();
}

}  // namespace corvane
