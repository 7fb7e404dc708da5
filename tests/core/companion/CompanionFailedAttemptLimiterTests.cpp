#include <gtest/gtest.h>

#include "core/companion/CompanionFailedAttemptLimiter.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = CompanionFailedAttemptLimiter::Clock;

class FailedAttemptLimiterTest : public ::testing::Test {
protected:
    CompanionFailedAttemptLimiter limiter{10, 60s};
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

}  // namespace
}  // namespace corvane
