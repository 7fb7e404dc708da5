/*
 * Decodes one LZVN payload by reading an opcode byte, looking up its family in a 256-entry table
 * built at compile time, and taking from it a literal count, a match length and sometimes a new
 * distance. The opcode's literals are copied straight from the input, then the match is copied
 * from earlier output through lzcopy::copyMatch. The distance lives across opcodes, so
 * previous-distance and match-only opcodes reuse the last one. Input length, output room and match
 * distance are checked before any bytes move.
 */
#include "kit/localization/LzvnDecoder.hpp"

#include <array>
#include <cstring>

#include "kit/localization/LzCopy.hpp"

namespace corvane::lzvn {
namespace {

// Opcode families. Matches with a distance field replace the previous
// distance; the others reuse it.
//   sml_d LLMMMDDD DDDDDDDD          med_d 101LLMMM DDDDDDMM DDDDDDDD
//   lrg_d LLMMM111 DDDDDDDD DDDDDDDD pre_d LLMMM110
//   sml_l 1110LLLL                   lrg_l 11100000 LLLLLLLL
//   sml_m 1111MMMM                   lrg_m 11110000 MMMMMMMM
// L literal bytes follow the opcode; the match (M bytes) comes after them.
enum class Op : std::uint8_t { smallDistance, mediumDistance, largeDistance, previousDistance, smallLiteral, largeLiteral,
                               smallMatch, largeMatch, nop, endOfStream, undefined };

// The order of tests matters: 0x06, 0x0e and 0x16 all have low bits 110, so they must be caught
// before the low-bit tests, and 0x77 in the undefined range would otherwise read as a
// large-distance opcode.
constexpr Op classify(unsigned op) {
    if (op == 0x06) return Op::endOfStream;
    if (op == 0x0e || op == 0x16) return Op::nop;
    if ((op >= 0x70 && op <= 0x7f) || (op >= 0xd0 && op <= 0xdf)) return Op::undefined;
    if (op >= 0xa0 && op <= 0xbf) return Op::mediumDistance;
    if (op == 0xe0) return Op::largeLiteral;
    if (op > 0xe0 && op <= 0xef) return Op::smallLiteral;
    if (op == 0xf0) return Op::largeMatch;
    if (op > 0xf0) return Op::smallMatch;
    // Example: 0x47 gives 1 literal, match ((0x47 >> 3) & 7) + 3 = 3, and a 16-bit distance in the
    // next two bytes.
    if ((op & 7) == 7) return Op::largeDistance;
    // Without literals a previous-distance match would just extend the last one.
    if ((op & 7) == 6) return op < 0x40 ? Op::undefined : Op::previousDistance;
    return Op::smallDistance;
}

// Classification runs once at compile time, so the decode loop does a single table lookup per
// opcode.
constexpr std::array<Op, 256> kOps = [] {
    std::array<Op, 256> ops{};
    for (unsigned i = 0; i < 256; ++i) ops[i] = classify(i);
    return ops;
}();

// The end-of-stream opcode counts as valid only when at least this many payload bytes, itself
// included, remain.
constexpr std::size_t kEndOfStreamBytes = 8;

}  // namespace

bool decodeBlock(const std::uint8_t* src, const std::uint8_t* srcEnd, std::uint8_t* out, std::size_t outPos,
                 std::size_t outEnd) {
    std::uint8_t* dst = out + outPos;
    std::uint8_t* const dstEnd = out + outEnd;
    // Starts at zero so a match before any distance opcode fails the distance check below.
    std::size_t distance = 0;
    while (src < srcEnd) {
        const std::size_t available = static_cast<std::size_t>(srcEnd - src);
        const unsigned op = src[0];
        std::size_t opBytes = 1;
        std::size_t literals = 0;
        std::size_t match = 0;
        switch (kOps[op]) {
            case Op::smallDistance:
                if (available < 2) return false;
                opBytes = 2;
                literals = op >> 6;
                match = ((op >> 3) & 7) + 3;
                // Example: op 0x4a, next byte 0x10 gives 1 literal, match 1 + 3 = 4 and distance
                // (2 << 8) | 0x10 = 528.
                distance = (op & 7) << 8 | src[1];
                break;
            case Op::mediumDistance:
                if (available < 3) return false;
                opBytes = 3;
                literals = (op >> 3) & 3;
                match = (((op & 7) << 2) | (src[1] & 3)) + 3;
                // Example: 0xa5 0x0d 0x01 gives 0 literals, match ((5 << 2) | 1) + 3 = 24 and
                // distance (13 >> 2) | (1 << 6) = 67.
                distance = (src[1] >> 2) | (std::size_t{src[2]} << 6);
                break;
            case Op::largeDistance:
                if (available < 3) return false;
                opBytes = 3;
                literals = op >> 6;
                match = ((op >> 3) & 7) + 3;
                distance = src[1] | (std::size_t{src[2]} << 8);
                break;
            case Op::previousDistance:
                literals = op >> 6;
                match = ((op >> 3) & 7) + 3;
                break;
            case Op::smallLiteral:
                literals = op & 15;
                break;
            case Op::largeLiteral:
                if (available < 2) return false;
                opBytes = 2;
                // Small literal opcodes cover 0...15, so this form covers 16...271.
                literals = std::size_t{src[1]} + 16;
                break;
            case Op::smallMatch:
                match = op & 15;
                break;
            case Op::largeMatch:
                if (available < 2) return false;
                opBytes = 2;
                match = std::size_t{src[1]} + 16;
                break;
            case Op::nop:
                break;
            case Op::endOfStream:
                // Success also needs the output range exactly full, so a payload that yields fewer
                // bytes than its block promised fails.
                return available >= kEndOfStreamBytes && dst == dstEnd;
            case Op::undefined:
                return false;
        }
        // Subtracting instead of adding cannot wrap, since each multi-byte case above has already
        // checked available >= opBytes.
        if (available - opBytes < literals || static_cast<std::size_t>(dstEnd - dst) < literals + match) return false;
        std::memcpy(dst, src + opBytes, literals);
        src += opBytes + literals;
        dst += literals;
        if (match != 0) {
            // Bounded by dst - out rather than by outPos, so a match may reach into earlier blocks
            // but never before `out`.
            if (distance == 0 || distance > static_cast<std::size_t>(dst - out)) return false;
            lzcopy::copyMatch(dst, distance, match);
            dst += match;
        }
    }
    return false;  // the payload ended without its end-of-stream opcode
}

}  // namespace corvane::lzvn
