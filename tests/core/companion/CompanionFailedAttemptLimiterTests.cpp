#include <gtest/gtest.h>

#include "core/companion/CompanionFailedAttemptLimiter.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = CompanionFailedAttemptLimiter::Clock;

class FailedAttemptLimiterTest : public ::testing::Test {
protected:
    CompanionFailedAttemptLimiter limiter{{10, 60s}, {{30, 600s}, {200, 24h}}};
    const Clock::time_point t0 = Clock::time_point{} + 1000s;

    void fail(const std::string& address, int times, Clock::time_point at) {
        for (int i = 0; i < times; ++i) limiter.recordFailure(address, at);
    }
};

TEST_F(FailedAttemptLimiterTest, NineFailuresDoNotBlockTheTenthDoes) {
    fail("10.0.0.2", 9, t0);
    EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0), std::nullopt);
    fail("10.0.0.2", 1, t0 + 5s);
    EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0 + 5s), 55s);
}

TEST_F(FailedAttemptLimiterTest, OtherAddressesAreUnaffected) {
    fail("10.0.0.2", 10, t0);
    EXPECT_TRUE(limiter.blockedFor("10.0.0.2", t0));
    EXPECT_EQ(limiter.blockedFor("10.0.0.3", t0), std::nullopt);
}

TEST_F(FailedAttemptLimiterTest, BlockEndsWhenTheWindowHasPassed) {
    fail("10.0.0.2", 10, t0);
    EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0 + 59s), 1s);
    EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0 + 60s), std::nullopt);
    // The slate is clean afterwards: one new failure does not block again.
    fail("10.0.0.2", 1, t0 + 61s);
    EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0 + 61s), std::nullopt);
}

TEST_F(FailedAttemptLimiterTest, FailuresSpreadBeyondTheWindowNeverBlock) {
    for (int i = 0; i < 30; ++i) {
        limiter.recordFailure("10.0.0.2", t0 + i * 7s);  // at most 9 within any 60 seconds
        EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0 + i * 7s), std::nullopt) << i;
    }
}

TEST_F(FailedAttemptLimiterTest, ContinuedGuessingKeepsTheAddressWaiting) {
    fail("10.0.0.2", 10, t0);
    fail("10.0.0.2", 1, t0 + 30s);
    // The oldest failure that still matters is now one of the first ten.
    EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0 + 30s), 30s);
    fail("10.0.0.2", 9, t0 + 40s);
    // Ten failures between t0 + 30 s and t0 + 40 s: free again when the one at t0 + 30 s expires.
    EXPECT_EQ(limiter.blockedFor("10.0.0.2", t0 + 60s), 30s);
}

// ---- PIN budgets across addresses ----------------------------------------------------

// Guesses an attacker gets through in `span` when each guess comes from a fresh
// address, one every `spacing`; paused guesses are not counted.
std::size_t guessesFromFreshAddresses(CompanionFailedAttemptLimiter& limiter, Clock::time_point start,
                                      Clock::duration span, Clock::duration spacing) {
    std::size_t checked = 0;
    int address = 0;
    for (auto now = start; now < start + span; now += spacing) {
        const std::string key = "fd00:" + std::to_string(++address) + "::/64";
        if (limiter.blockedFor(key, now) || limiter.pinPausedFor(now)) continue;
        limiter.recordPINFailure(key, now);
        ++checked;
    }
    return checked;
}

TEST_F(FailedAttemptLimiterTest, WrongPINsFromManyAddressesPausePINLoginForEveryone) {
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(limiter.recordPINFailure("10.0.1." + std::to_string(i), t0 + i * 1s), std::nullopt) << i;
    }
    EXPECT_EQ(limiter.pinPausedFor(t0 + 29s), std::nullopt);
    // The 30th wrong PIN starts the pause, reported once.
    EXPECT_EQ(limiter.recordPINFailure("10.0.1.29", t0 + 29s), 571s);
    EXPECT_EQ(limiter.pinPausedFor(t0 + 30s), 570s);
    // The pause concerns PINs only: address groups (and so tokens) are not blocked by it.
    EXPECT_EQ(limiter.blockedFor("10.0.1.99", t0 + 30s), std::nullopt);
    EXPECT_EQ(limiter.pinPausedFor(t0 + 600s), std::nullopt);
}

TEST_F(FailedAttemptLimiterTest, GuessesPerDayStayWithinTheBudgetWhateverTheAddresses) {
    // One guess a second from a fresh address each time, for a day: without the
    // budgets every one would be checked (86,400).
    EXPECT_LE(guessesFromFreshAddresses(limiter, t0, 24h, 1s), 200u);
    // And per ten minutes at most 30.
    CompanionFailedAttemptLimiter fresh{{10, 60s}, {{30, 600s}, {200, 24h}}};
    EXPECT_EQ(guessesFromFreshAddresses(fresh, t0, 600s, 100ms), 30u);
}

TEST_F(FailedAttemptLimiterTest, PairedAddressesKeepPINLoginAndANewPINEndsThePause) {
    limiter.recordPINSuccess("10.0.0.7");
    for (int i = 0; i < 30; ++i) limiter.recordPINFailure("10.0.1." + std::to_string(i), t0);
    ASSERT_TRUE(limiter.pinPausedFor(t0));
    EXPECT_TRUE(limiter.hasPairedByPIN("10.0.0.7"));
    EXPECT_FALSE(limiter.hasPairedByPIN("10.0.0.8"));
    limiter.forgetPIN();
    EXPECT_EQ(limiter.pinPausedFor(t0), std::nullopt);
    EXPECT_FALSE(limiter.hasPairedByPIN("10.0.0.7"));
    EXPECT_EQ(limiter.trackedAddressCount(), 0u);
}

TEST_F(FailedAttemptLimiterTest, TheAddressTableIsBoundedAndPrunedAsFailuresArrive) {
    CompanionFailedAttemptLimiter bounded{{10, 60s}, {}, 100};
    for (int i = 0; i < 1000; ++i) bounded.recordFailure("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), t0);
    EXPECT_EQ(bounded.trackedAddressCount(), 100u);
    // The newest groups are the ones kept.
    bounded.recordFailure("10.1.3.231", t0);
    for (int i = 0; i < 9; ++i) bounded.recordFailure("10.1.3.231", t0);
    EXPECT_TRUE(bounded.blockedFor("10.1.3.231", t0));
    // Once their failures are old, each new failure drops stale groups on its way.
    for (int i = 0; i < 60; ++i) bounded.recordFailure("10.2.0." + std::to_string(i), t0 + 61s);
    EXPECT_EQ(bounded.trackedAddressCount(), 60u);
}

}  // namespace
}  // namespace corvane
