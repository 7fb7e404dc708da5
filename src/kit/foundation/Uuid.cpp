/*
 * Makes, reads and prints 16-byte UUIDs. random fills the bytes from the secure source and stamps
 * the version and variant bits. parse turns the hyphenated 36-character text into bytes, and
 * string writes them back in upper case, so lower-case input comes out upper case.
 */
#include "kit/foundation/Uuid.hpp"

#include "kit/foundation/SecureRandom.hpp"

namespace corvane {

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    fillSecureRandom(bytes.data(), bytes.size());
    // Keeps the low nibble of byte 6 and sets its high nibble to 4, the version number.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Forces the top two bits of byte 8 to binary 10, the variant; the other six bits stay random.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < 36;) {
        // These are the only offsets where a hyphen is accepted; a hex digit there, or a hyphen
        // anywhere else, rejects the text.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int v = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return std::nullopt;
            // Two digits make one byte: "4F" gives 4 * 16 + 15 = 79.
            v = v * 16 + d;
        }
        bytes[b++] = static_cast<std::uint8_t>(v);
    }
    return Uuid(bytes);
}

std::string Uuid::string() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes_[i] >> 4]);
        out.push_back(kHex[bytes_[i] & 0x0F]);
    }
    return out;
}

}  // namespace corvane
