/*
 * Checks the pairing credentials. pinFromRandomValue turns a 32-bit value into a six-digit,
 * zero-padded PIN by taking it modulo one million. Generated PINs and session tokens are checked
 * for their shape and for variety.
 */
#include "kit/foundation/PairingSecrets.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string_view>

namespace corvane {
namespace {

using namespace PairingSecrets;

// True when every character of s is in allowed; an empty s also gives true.
bool allOf(std::string_view s, std::string_view allowed) {
    return s.find_first_not_of(allowed) == std::string_view::npos;
}

TEST(PairingCredentials, PinKeepsLeadingZerosAndWrapsAtOneMillion) {
    struct Case {
        std::uint32_t value;
        const char* pin;
    };
    // Worked examples: 4'294'967'295 modulo 1'000'000 is 967295, and 1'099'999 wraps to 099999.
    const Case cases[] = {
        {0, "000000"},         {7, "000007"},          {99'999, "099999"},        {1'099'999, "099999"},
        {1'000'000, "000000"}, {999'999, "999999"},    {4'294'967'295u, "967295"}, {3'000'042, "000042"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinFromRandomValue(c.value), c.pin) << c.value;
}

TEST(PairingCredentials, ValuesAMillionApartGiveTheSamePin) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        // Keeping v below 4'000'000'000 stops v + 2'000'000 from overflowing uint32_t.
        const std::uint32_t v = rng() % 4'000'000'000u;
        EXPECT_EQ(pinFromRandomValue(v), pinFromRandomValue(v + 2'000'000u));
    }
}

TEST(PairingCredentials, GeneratedPinsAreSixDigitsAndVary) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto pin = generateSixDigitPIN();
        ASSERT_EQ(pin.size(), 6u);
        EXPECT_TRUE(allOf(pin, "0123456789")) << pin;
        seen.insert(pin);
    }
    // With a million possible PINs, 50 draws rarely repeat; allowing up to nine duplicates keeps
    // the check from failing by chance.
    EXPECT_GT(seen.size(), 40u);
}

TEST(PairingCredentials, TokensAreTwentyFourLowerHexDigitsAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto token = generateSessionToken();
        ASSERT_EQ(token.size(), 24u);
        EXPECT_TRUE(allOf(token, "0123456789abcdef")) << token;
        seen.insert(token);
    }
    // Twenty-four hex digits carry 96 bits, so 100 tokens should never repeat.
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace corvane
