/*
 * Produces pairing secrets from fillSecureRandom: a six-digit PIN from one random 32-bit value,
 * and a hex session token from 12 random bytes.
 */
#include "kit/foundation/PairingSecrets.hpp"

#include <array>

#include "kit/foundation/SecureRandom.hpp"

namespace corvane::PairingSecrets {

std::string pinFromRandomValue(std::uint32_t value) {
    std::uint32_t pin = value % 1'000'000u;
    std::string out(6, '0');
    // Fills from the last digit backwards, so 42 gives "000042".
    for (int i = 5; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>('0' + pin % 10);
        pin /= 10;
    }
    return out;
}

std::string generateSixDigitPIN() {
    std::uint32_t value = 0;
    fillSecureRandom(&value, sizeof value);
    return pinFromRandomValue(value);
}

std::string generateSessionToken() {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::array<unsigned char, 12> bytes{};
    fillSecureRandom(bytes.data(), bytes.size());
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        // High nibble first, so the byte 0xA7 writes "a7".
        out.push_back(hexDigits[byte >> 4]);
        out.push_back(hexDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace corvane::PairingSecrets
