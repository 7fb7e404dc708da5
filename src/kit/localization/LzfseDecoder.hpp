#pragma once

// Decoder for LZFSE streams (the compression of translation catalogs).
//
// A stream is a sequence of blocks, each starting with a four-byte magic:
// "bvx-" (stored bytes), "bvxn" (LZVN), "bvx1"/"bvx2" (LZFSE with plain or
// packed header) and "bvx$" (end of stream). Decoding checks every length and
// distance against the input and the output, so damaged or hostile input fails
// without reading or writing outside its buffers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::lzfse {

// Catalogs are far smaller; the cap keeps a forged size field from claiming
// gigabytes of memory.
inline constexpr std::size_t kDefaultMaxOutputBytes = 256u * 1024u * 1024u;

// The decoded bytes, or nothing when the stream is damaged, truncated (no
// end-of-stream block) or would decode to more than `maxOutputBytes`.
// Bytes after the end-of-stream block are ignored.
std::optional<std::string> decode(std::string_view stream, std::size_t maxOutputBytes = kDefaultMaxOutputBytes);

inline constexpr std::uint32_t kEndOfStreamMagic = 0x24787662;  // "bvx$"
inline constexpr std::uint32_t kRawMagic = 0x2d787662;          // "bvx-"
inline constexpr std::uint32_t kLzvnMagic = 0x6e787662;         // "bvxn"
inline constexpr std::uint32_t kV1Magic = 0x31787662;           // "bvx1"
inline constexpr std::uint32_t kV2Magic = 0x32787662;           // "bvx2"

inline constexpr std::size_t kLSymbols = 20;
inline constexpr std::size_t kMSymbols = 20;
inline constexpr std::size_t kDSymbols = 64;
inline constexpr std::size_t kLiteralSymbols = 256;
inline constexpr std::size_t kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

// Size of a "bvx1" header: its fields padded to a multiple of four bytes.
inline constexpr std::size_t kV1HeaderSize = 772;

// The fields of an LZFSE block header. "bvx1" stores them plainly, "bvx2"
// packs them into bit fields and codes the frequencies with a prefix code.
struct FseBlockHeader {
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    std::int32_t literalBits = 0;  // -7...0: unused high bits of the literal stream's last byte, negated
    std::array<std::uint16_t, 4> literalStates{};
    std::int32_t lmdBits = 0;
    std::uint16_t lState = 0;
    std::uint16_t mState = 0;
    std::uint16_t dState = 0;
    // L, M, D and literal frequencies, in that order.
    std::array<std::uint16_t, kFrequencyCount> frequencies{};
};

// Reads the header of the "bvx1" or "bvx2" block at the start of `block`.
// `headerSize` receives the bytes the header occupies (the payloads follow).
std::optional<FseBlockHeader> readFseBlockHeader(std::string_view block, std::size_t& headerSize);

}  // namespace corvane::lzfse
