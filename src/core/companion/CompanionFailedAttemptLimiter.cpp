/*
 * Keeps per-address failure windows in a hash map tied to a recency list, a set of global PIN
 * windows, and a bounded list of addresses that paired by PIN. Each address failure first prunes
 * up to two stale groups from the list front, then moves or adds its group at the back, evicting
 * the front group when the table is full. A Window keeps only the newest `failures` timestamps, so
 * a block lasts until the oldest kept one leaves the window.
 */
#include "core/companion/CompanionFailedAttemptLimiter.hpp"

#include <algorithm>

namespace corvane {
namespace {

// Each new failure looks at this many of the least recently failing groups, so
// that stale groups leave without a scan of the whole table.
constexpr int kPruneStep = 2;
// Addresses remembered as paired by PIN; beyond it the oldest is forgotten.
constexpr std::size_t kPairedAddressLimit = 64;

}  // namespace

void CompanionFailedAttemptLimiter::Window::record(Clock::time_point now) {
    // E.g. with a budget of 5 failures, the sixth drops the first, so the deque never holds more
    // than 5.
    failures.push_back(now);
    // Only the newest `failures` entries can ever matter.
    while (failures.size() > budget.failures) failures.pop_front();
}

std::optional<CompanionFailedAttemptLimiter::Clock::duration>
CompanionFailedAttemptLimiter::Window::blockedFor(Clock::time_point now) const {
    // A budget of zero never blocks; fewer kept failures than the budget means the limit is not
    // reached.
    if (budget.failures == 0 || failures.size() < budget.failures) return std::nullopt;
    // Free again once the oldest kept failure leaves the window.
    const auto until = failures.front() + budget.window;
    if (until <= now) return std::nullopt;
    return until - now;
}

bool CompanionFailedAttemptLimiter::Window::isEmptyAt(Clock::time_point now) const {
    // Empty once the newest failure is a full window old, so no kept failure can count any more.
    return failures.empty() || now - failures.back() >= budget.window;
}

CompanionFailedAttemptLimiter::CompanionFailedAttemptLimiter(Budget perAddress, std::vector<Budget> pinBudgets,
                                                             std::size_t maxTrackedAddresses)
    : perAddress_(perAddress), maxTrackedAddresses_(std::max<std::size_t>(maxTrackedAddresses, 1)) {
    for (const auto& budget : pinBudgets) pinBudgets_.push_back({budget, {}});
}

std::optional<CompanionFailedAttemptLimiter::Clock::duration>
CompanionFailedAttemptLimiter::blockedFor(const std::string& addressKey, Clock::time_point now) {
    const auto it = addresses_.find(addressKey);
    if (it == addresses_.end()) return std::nullopt;
    // A group whose failures have all aged out is dropped on lookup, which also shrinks the table.
    if (it->second.window.isEmptyAt(now)) {
        forgetAddress(it);
        return std::nullopt;
    }
    return it->second.window.blockedFor(now);
}

void CompanionFailedAttemptLimiter::recordFailure(const std::string& addressKey, Clock::time_point now) {
    recordForAddress(addressKey, now);
}

std::optional<CompanionFailedAttemptLimiter::Clock::duration>
CompanionFailedAttemptLimiter::recordPINFailure(const std::string& addressKey, Clock::time_point now) {
    recordForAddress(addressKey, now);
    // Checking the pause before recording makes only the failure that starts a pause report it;
    // failures during a pause return nothing.
    const bool wasPaused = pinPausedFor(now).has_value();
    for (auto& budget : pinBudgets_) budget.record(now);
    if (wasPaused) return std::nullopt;
    return pinPausedFor(now);
}

std::optional<CompanionFailedAttemptLimiter::Clock::duration>
CompanionFailedAttemptLimiter::pinPausedFor(Clock::time_point now) const {
    std::optional<Clock::duration> longest;
    for (const auto& budget : pinBudgets_) {
        // The pause lasts as long as the longest wait among all spent budgets.
        if (const auto wait = budget.blockedFor(now); wait && (!longest || *wait > *longest)) longest = wait;
    }
    return longest;
}

void CompanionFailedAttemptLimiter::recordPINSuccess(const std::string& address) {
    // A repeated pairing returns early and keeps its place, so the oldest is the earliest first
    // pairing.
    if (hasPairedByPIN(address)) return;
    pairedAddresses_.push_back(address);
    if (pairedAddresses_.size() > kPairedAddressLimit) pairedAddresses_.pop_front();
}

bool CompanionFailedAttemptLimiter::hasPairedByPIN(const std::string& address) const {
    return std::find(pairedAddresses_.begin(), pairedAddresses_.end(), address) != pairedAddresses_.end();
}

void CompanionFailedAttemptLimiter::forgetPIN() {
    // The budgets stay and only their timestamps go; address windows are cleared too, since PIN
    // failures were counted in them.
    for (auto& budget : pinBudgets_) budget.failures.clear();
    pairedAddresses_.clear();
    addresses_.clear();
    order_.clear();
}

void CompanionFailedAttemptLimiter::recordForAddress(const std::string& addressKey, Clock::time_point now) {
    // Stops at the first live group: all groups share one window length, so the ones behind it,
    // which failed later, are live too.
    for (int i = 0; i < kPruneStep && !order_.empty(); ++i) {
        const auto stale = addresses_.find(order_.front());
        if (!stale->second.window.isEmptyAt(now)) break;
        forgetAddress(stale);
    }
    auto it = addresses_.find(addressKey);
    if (it == addresses_.end()) {
        // When the table is full, the least recently failing group makes room for the new one.
        if (addresses_.size() >= maxTrackedAddresses_) forgetAddress(addresses_.find(order_.front()));
        order_.push_back(addressKey);
        it = addresses_.emplace(addressKey, Tracked{{perAddress_, {}}, std::prev(order_.end())}).first;
    } else {
        // splice moves the existing node to the back without invalidating the iterator stored in
        // Tracked.
        order_.splice(order_.end(), order_, it->second.order);
    }
    it->second.window.record(now);
}

void CompanionFailedAttemptLimiter::forgetAddress(std::unordered_map<std::string, Tracked>::iterator it) {
    // The list node goes first, through the iterator stored in the map entry, and only then the
    // entry itself.
    order_.erase(it->second.order);
    addresses_.erase(it);
}

}  // namespace corvane
