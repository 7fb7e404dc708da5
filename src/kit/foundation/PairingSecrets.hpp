#pragma once

#include <cstdint>
#include <string>

// The secrets a phone pairs with: a PIN to type and a token to keep. Thread-safe.
namespace corvane::PairingSecrets {

// Six decimal digits from the secure random source (throws RandomUnavailableError).
std::string generateSixDigitPIN();
// The PIN a 32-bit random value stands for: the value modulo 1,000,000, six digits with leading zeros.
std::string pinFromRandomValue(std::uint32_t value);
// 24 lower-case hex digits from the secure random source (throws RandomUnavailableError).
std::string generateSessionToken();

}  // namespace corvane::PairingSecrets
