#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// Counts wrong credentials so that a six-digit PIN cannot be guessed by brute
// force. Per address group (an IPv4 address, an IPv6 /64): once `limit`
// failures fall within `window`, the group is refused until enough of them
// have aged out. Across all addresses: wrong PINs count against budgets of
// their own; while any budget is spent, PIN login pauses for everyone except
// the addresses that already paired with the PIN, so that an attacker with
// many addresses gets no more guesses than the budgets allow. Tokens are not
// affected by the pause. Every call takes the time as `now`, so tests need
// no clock. Not thread-safe; the server calls it under its lock.
class CompanionFailedAttemptLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // At most `failures` within any `window`.
    struct Budget {
        std::size_t failures;
        Clock::duration window;
    };

    // Address groups are forgotten beyond `maxTrackedAddresses`, the least recently failing first.
    CompanionFailedAttemptLimiter(Budget perAddress, std::vector<Budget> pinBudgets,
                                  std::size_t maxTrackedAddresses = 4096);

    // How long the address group must still wait, or nothing when it may try.
    std::optional<Clock::duration> blockedFor(const std::string& addressKey, Clock::time_point now);
    // A wrong token: counts for the address group only.
    void recordFailure(const std::string& addressKey, Clock::time_point now);
    // A wrong PIN: counts for the address group and the PIN budgets. Returns
    // how long PIN login now pauses when this failure started the pause.
    std::optional<Clock::duration> recordPINFailure(const std::string& addressKey, Clock::time_point now);

    // How long PIN login stays paused for everyone, or nothing when it is not.
    std::optional<Clock::duration> pinPausedFor(Clock::time_point now) const;
    // The right PIN came from this exact address: it keeps PIN login during pauses.
    void recordPINSuccess(const std::string& address);
    bool hasPairedByPIN(const std::string& address) const;
    // A new PIN was made: earlier guesses and pairings say nothing about it.
    void forgetPIN();

    std::size_t trackedAddressCount() const { return addresses_.size(); }

private:
    // The newest failures that can still matter, oldest first.
    struct Window {
        Budget budget;
        std::deque<Clock::time_point> failures;
        void record(Clock::time_point now);
        std::optional<Clock::duration> blockedFor(Clock::time_point now) const;
        bool isEmptyAt(Clock::time_point now) const;
    };
    struct Tracked {
        Window window;
        std::list<std::string>::iterator order;
    };

    void recordForAddress(const std::string& addressKey, Clock::time_point now);
    void forgetAddress(std::unordered_map<std::string, Tracked>::iterator it);

    Budget perAddress_;
    std::vector<Window> pinBudgets_;
    std::size_t maxTrackedAddresses_;
    std::unordered_map<std::string, Tracked> addresses_;
    // Tracked address groups, least recently failing first: pruning looks at the front only.
    std::list<std::string> order_;
    std::deque<std::string> pairedAddresses_;
};

}  // namespace corvane
