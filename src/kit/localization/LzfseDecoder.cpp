/*
 * Decodes an LZFSE stream, a run of blocks that each start with a 4-byte magic, until the
 * end-of-stream magic. Raw blocks are copied and LZVN blocks go to lzvn::decodeBlock. The two FSE
 * header layouts are read into one FseBlockHeader and checked for plausibility. decodeFseBlock
 * then builds four tANS tables from the header frequencies. It decodes literals from one backward
 * bit stream with four interleaved states, then L, M, D triples from a second stream that
 * alternate literal runs with back-references. All blocks write into one growing string, so a
 * match may reach into earlier blocks. The tables and literal buffer are reused across blocks.
 */
#include "kit/localization/LzfseDecoder.hpp"

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/localization/LzCopy.hpp"
#include "kit/localization/LzvnDecoder.hpp"

namespace corvane::lzfse {
namespace {

// Limits of one LZFSE block, fixed by the format.
constexpr std::uint32_t kLiteralsPerBlock = 40000;
constexpr std::uint32_t kMatchesPerBlock = 10000;
constexpr int kLiteralStateLog = 10;
constexpr int kLStateLog = 6;
constexpr int kMStateLog = 6;
constexpr int kDStateLog = 8;
// Longest length the M table can express; the static_assert below ties it to the last M base and
// its extra bits, and isPlausible uses it to cap a block's output.
constexpr std::uint32_t kLongestMatch = 2359;
// An LZVN payload yields at most its longest match (271 bytes) per two bytes.
constexpr std::uint64_t kLzvnMaxExpansion = 136;

// Extra bits read after each L, M and D symbol; a symbol's value is its base
// plus those bits, and each base follows the previous symbol's whole range.
constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
// Symbol i reads i / 4 extra bits, so the widths run 0,0,0,0,1,1,1,1,2,... in groups of four.
constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = [] {
    std::array<std::uint8_t, kDSymbols> bits{};
    for (std::size_t i = 0; i < kDSymbols; ++i) bits[i] = static_cast<std::uint8_t>(i / 4);
    return bits;
}();

template <std::size_t N>
constexpr std::array<std::uint32_t, N> basesFor(const std::array<std::uint8_t, N>& extraBits) {
    std::array<std::uint32_t, N> bases{};
    // Each base starts where the previous symbol's range ends. For D, the extra bits
    // 0,0,0,0,1,1,1,1,2 give the bases 0,1,2,3,4,6,8,10,12,16.
    for (std::size_t i = 1; i < N; ++i) bases[i] = bases[i - 1] + (1u << extraBits[i - 1]);
    return bases;
}
constexpr auto kLBases = basesFor(kLExtraBits);
constexpr auto kMBases = basesFor(kMExtraBits);
constexpr auto kDBases = basesFor(kDExtraBits);
static_assert(kMBases[kMSymbols - 1] + (1u << kMExtraBits[kMSymbols - 1]) - 1 == kLongestMatch);

// Little-endian loads built byte by byte, independent of host order and alignment.
std::uint32_t load16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8; }
std::uint32_t load32(const std::uint8_t* p) { return load16(p) | load16(p + 2) << 16; }
// memcpy accepts any alignment, and the swap on big-endian hosts keeps the result little-endian
// like load16 and load32.
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}
// Callers use widths up to 32, so the shifted one never reaches bit 64.
std::uint32_t bitField(std::uint64_t word, int offset, int width) {
    return static_cast<std::uint32_t>((word >> offset) & ((std::uint64_t{1} << width) - 1));
}

// The packed header's prefix code for one frequency, read from the low bits:
// ...0 (2 bits) 0-1; ..01 (3 bits) 2-3; .011 (5 bits) 4-7; 0111 (8 bits) 8-23;
// 1111 (14 bits) 24-1047.
struct FrequencyCode {
    std::uint16_t value;
    int length;
};
// Example: the low bits 0101 0111 end in 0111, so the value is 8 + 5 = 13 and the code takes 8
// bits.
FrequencyCode readFrequency(std::uint32_t bits) {
    if ((bits & 1) == 0) return {static_cast<std::uint16_t>((bits >> 1) & 1), 2};
    if ((bits & 3) == 1) return {static_cast<std::uint16_t>(2 + ((bits >> 2) & 1)), 3};
    if ((bits & 7) == 3) return {static_cast<std::uint16_t>(4 + ((bits >> 3) & 3)), 5};
    if ((bits & 15) == 7) return {static_cast<std::uint16_t>(8 + ((bits >> 4) & 15)), 8};
    return {static_cast<std::uint16_t>(24 + ((bits >> 4) & 0x3ff)), 14};
}

bool readPackedFrequencies(const std::uint8_t* src, const std::uint8_t* end, FseBlockHeader& header) {
    std::uint32_t accum = 0;
    int accumBits = 0;
    for (auto& frequency : header.frequencies) {
        // Tops up the accumulator by whole bytes to at least 25 bits, more than the 14-bit longest
        // code, unless the header runs out first.
        while (src < end && accumBits + 8 <= 32) {
            accum |= static_cast<std::uint32_t>(*src++) << accumBits;
            accumBits += 8;
        }
        const FrequencyCode code = readFrequency(accum);
        // The header bytes ran out in the middle of a code.
        if (code.length > accumBits) return false;
        frequency = code.value;
        accum >>= code.length;
        accumBits -= code.length;
    }
    // The table must end within its last byte, exactly at the header's end.
    return accumBits < 8 && src == end;
}

// Version 1 keeps every field at a fixed little-endian offset, with its frequencies as plain
// 16-bit values from byte 50.
std::optional<FseBlockHeader> readV1(const std::uint8_t* p, std::size_t size) {
    if (size < kV1HeaderSize) return std::nullopt;
    FseBlockHeader h;
    h.rawBytes = load32(p + 4);
    h.literalCount = load32(p + 12);
    h.matchCount = load32(p + 16);
    h.literalPayloadBytes = load32(p + 20);
    h.lmdPayloadBytes = load32(p + 24);
    h.literalBits = static_cast<std::int32_t>(load32(p + 28));
    for (std::size_t i = 0; i < 4; ++i) h.literalStates[i] = static_cast<std::uint16_t>(load16(p + 32 + 2 * i));
    h.lmdBits = static_cast<std::int32_t>(load32(p + 40));
    h.lState = static_cast<std::uint16_t>(load16(p + 44));
    h.mState = static_cast<std::uint16_t>(load16(p + 46));
    h.dState = static_cast<std::uint16_t>(load16(p + 48));
    for (std::size_t i = 0; i < kFrequencyCount; ++i) h.frequencies[i] = static_cast<std::uint16_t>(load16(p + 50 + 2 * i));
    return h;
}

std::optional<FseBlockHeader> readV2(const std::uint8_t* p, std::size_t size, std::size_t& headerSize) {
    constexpr std::size_t kFixedPart = 32;
    if (size < kFixedPart) return std::nullopt;
    const std::uint64_t packed0 = load64(p + 8);
    const std::uint64_t packed1 = load64(p + 16);
    const std::uint64_t packed2 = load64(p + 24);
    FseBlockHeader h;
    h.rawBytes = load32(p + 4);
    h.literalCount = bitField(packed0, 0, 20);
    h.literalPayloadBytes = bitField(packed0, 20, 20);
    h.matchCount = bitField(packed0, 40, 20);
    // The 3-bit fields are biased by 7: a stored 7 means 0 and a stored 0 means -7, the range
    // isPlausible accepts.
    h.literalBits = static_cast<std::int32_t>(bitField(packed0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) h.literalStates[i] = static_cast<std::uint16_t>(bitField(packed1, 10 * i, 10));
    h.lmdPayloadBytes = bitField(packed1, 40, 20);
    h.lmdBits = static_cast<std::int32_t>(bitField(packed1, 60, 3)) - 7;
    // Total header length, the fixed part plus the packed frequency table; it must exceed the
    // fixed part and fit in the input.
    headerSize = bitField(packed2, 0, 32);
    h.lState = static_cast<std::uint16_t>(bitField(packed2, 32, 10));
    h.mState = static_cast<std::uint16_t>(bitField(packed2, 42, 10));
    h.dState = static_cast<std::uint16_t>(bitField(packed2, 52, 10));
    if (headerSize <= kFixedPart || headerSize > size) return std::nullopt;
    if (!readPackedFrequencies(p + kFixedPart, p + headerSize, h)) return std::nullopt;
    return h;
}

// Rejects headers with an initial state outside its table, with counts over the block limits, or
// with more output than all literals plus every match at the longest length. One literal and one
// match, for example, allow at most 1 + 2359 = 2360 bytes.
bool isPlausible(const FseBlockHeader& h) {
    const auto inRange = [](std::int32_t bits) { return bits >= -7 && bits <= 0; };
    const bool statesValid = h.literalStates[0] < (1u << kLiteralStateLog) &&
                             h.literalStates[1] < (1u << kLiteralStateLog) &&
                             h.literalStates[2] < (1u << kLiteralStateLog) &&
                             h.literalStates[3] < (1u << kLiteralStateLog) && h.lState < (1u << kLStateLog) &&
                             h.mState < (1u << kMStateLog) && h.dState < (1u << kDStateLog);
    return statesValid && inRange(h.literalBits) && inRange(h.lmdBits) && h.literalCount <= kLiteralsPerBlock &&
           h.matchCount <= kMatchesPerBlock &&
           h.rawBytes <= std::uint64_t{h.literalCount} + std::uint64_t{h.matchCount} * kLongestMatch;
}

// tANS decoding tables. A symbol of frequency f owns f consecutive states;
// k is the shift that brings f up to the state count. The first j0 of its
// states read k bits for the next state, the others k - 1 bits.
template <class Emit>
bool spreadStates(const std::uint16_t* frequencies, std::size_t symbols, int stateLog, Emit emit) {
    // Frequencies may sum to less than the state count but not more; each symbol owns a
    // consecutive run of states, in symbol order.
    const std::uint32_t states = 1u << stateLog;
    std::uint32_t total = 0;
    for (std::size_t s = 0; s < symbols; ++s) total += frequencies[s];
    if (total > states) return false;
    std::uint32_t state = 0;
    for (std::size_t s = 0; s < symbols; ++s) {
        const std::uint32_t f = frequencies[s];
        if (f == 0) continue;
        const int k = stateLog + 1 - std::bit_width(f);
        // Worked case with 64 states and f = 5: k = 6 + 1 - 3 = 4 and j0 = 128 / 16 - 5 = 3. The
        // first three states read 4 bits with deltas 16, 32 and 48. The last two read 3 bits with
        // deltas 0 and 8, so together they reach each of the 64 next states once.
        const std::uint32_t j0 = ((2 * states) >> k) - f;
        for (std::uint32_t j = 0; j < f; ++j, ++state) {
            if (j < j0) {
                emit(state, s, k, ((f + j) << k) - states);
            } else {
                emit(state, s, k - 1, (j - j0) << (k - 1));
            }
        }
    }
    return true;
}

// One literal state: the byte it yields and the next state, which is delta plus `bits` fresh bits.
struct LiteralEntry {
    std::uint8_t bits;
    std::uint8_t symbol;
    std::uint16_t delta;
};

// One L, M or D state: the next state is delta plus the high bits of a combined read, and the
// value is base plus its low extraBits.
struct ValueEntry {
    std::uint8_t totalBits;  // state bits and extra bits, read together
    std::uint8_t extraBits;
    std::uint16_t delta;
    std::uint32_t base;
};

// States with no symbol (frequencies summing to less than the state count)
// stay zero: they decode symbol 0 and lead to state 0, which keeps damaged
// input inside the table.
template <std::size_t N>
bool buildValueTable(const std::uint16_t* frequencies, int stateLog, const std::array<std::uint8_t, N>& extraBits,
                     const std::array<std::uint32_t, N>& bases, ValueEntry* table) {
    // Zeroing the whole table, one entry per state, first gives states no symbol owns the all-zero
    // entry.
    std::memset(table, 0, sizeof(ValueEntry) << stateLog);
    return spreadStates(frequencies, N, stateLog, [&](std::uint32_t state, std::size_t s, int bits, std::uint32_t delta) {
        table[state] = {static_cast<std::uint8_t>(bits + extraBits[s]), extraBits[s], static_cast<std::uint16_t>(delta),
                        bases[s]};
    });
}

bool buildLiteralTable(const std::uint16_t* frequencies, LiteralEntry* table) {
    std::memset(table, 0, sizeof(LiteralEntry) << kLiteralStateLog);
    return spreadStates(frequencies, kLiteralSymbols, kLiteralStateLog,
                        [&](std::uint32_t state, std::size_t s, int bits, std::uint32_t delta) {
                            table[state] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(s),
                                            static_cast<std::uint16_t>(delta)};
                        });
}

// The entropy-coded streams are written backwards: decoding starts at the
// stream's last byte and takes bits from the most significant end. The
// accumulator holds 56 to 63 bits after each refill, enough for one round
// (four literals, or one L, M and D with their extra bits).
class BackwardBitReader {
public:
    // `floor` is the lowest byte that may be loaded; a refill may load bytes
    // that precede the stream (they are never consumed by valid input).
    bool init(const std::uint8_t* floor, const std::uint8_t* end, std::int32_t finalBits) {
        // The last stream byte holds fewer than 8 valid bits when finalBits is negative. A
        // finalBits of -3 loads 8 bytes and keeps 61 bits; a finalBits of 0 loads 7 bytes and
        // keeps 56.
        floor_ = floor;
        const std::size_t first = finalBits != 0 ? 8 : 7;
        if (end - floor < static_cast<std::ptrdiff_t>(first)) return false;
        next_ = end - first;
        accum_ = load64Partial(next_, first);
        bits_ = static_cast<int>(first * 8) + finalBits;
        // The unused high bits of the last byte must be zero.
        return (accum_ >> bits_) == 0;
    }

    bool refill() {
        // Refills whole bytes up to at most 63 bits: with 20 bits left it loads 5 bytes to reach
        // 60. With bits_ at 0 or more, the shift stays at most 56.
        const std::size_t bytes = static_cast<std::size_t>(63 - bits_) >> 3;
        if (bytes == 0) return true;
        // Fails rather than load bytes below the floor.
        if (next_ - floor_ < static_cast<std::ptrdiff_t>(bytes)) return false;
        next_ -= bytes;
        // Reads 8 bytes: the ones above `bytes` were consumed already and lie
        // inside the stream.
        const std::uint64_t incoming = load64(next_);
        const int shift = static_cast<int>(bytes * 8);
        // Masks off the high bytes of the loaded word, which were already taken into the
        // accumulator.
        accum_ = (accum_ << shift) | (incoming & ((std::uint64_t{1} << shift) - 1));
        bits_ += shift;
        return true;
    }

    // Takes the n highest valid bits and clears them; an n of 0 yields 0.
    std::uint32_t pull(int n) {
        bits_ -= n;
        const std::uint64_t result = accum_ >> bits_;
        accum_ &= (std::uint64_t{1} << bits_) - 1;
        return static_cast<std::uint32_t>(result);
    }

private:
    static std::uint64_t load64Partial(const std::uint8_t* p, std::size_t n) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        return value;
    }

    const std::uint8_t* floor_ = nullptr;
    const std::uint8_t* next_ = nullptr;
    std::uint64_t accum_ = 0;
    int bits_ = 0;
};

inline std::uint8_t decodeLiteral(std::uint32_t& state, const LiteralEntry* table, BackwardBitReader& in) {
    const LiteralEntry e = table[state];
    state = e.delta + in.pull(e.bits);
    return e.symbol;
}

// Example: totalBits 5 and extraBits 2 with the bits 10110 give the next state delta + 5 and the
// value base + 2.
inline std::uint32_t decodeValue(std::uint32_t& state, const ValueEntry* table, BackwardBitReader& in) {
    const ValueEntry e = table[state];
    const std::uint32_t bits = in.pull(e.totalBits);
    state = e.delta + (bits >> e.extraBits);
    return e.base + (bits & ((1u << e.extraBits) - 1));
}

// Holds all four decoding tables in one object, so decode allocates it once on the heap and reuses
// it for every FSE block.
struct FseTables {
    LiteralEntry literal[1u << kLiteralStateLog];
    ValueEntry l[1u << kLStateLog];
    ValueEntry m[1u << kMStateLog];
    ValueEntry d[1u << kDStateLog];
};

// Decodes one LZFSE block whose payloads start at `payload`; `block` is where
// its header starts. Output goes to [out + outPos, out + outPos + rawBytes).
bool decodeFseBlock(const FseBlockHeader& h, const std::uint8_t* block, const std::uint8_t* payload, std::uint8_t* out,
                    std::size_t outPos, FseTables& tables, std::vector<std::uint8_t>& literals) {
    // One frequency array laid out as L, M, D, then literal symbols; each table takes its own
    // slice.
    const std::uint16_t* freq = h.frequencies.data();
    if (!buildValueTable(freq, kLStateLog, kLExtraBits, kLBases, tables.l) ||
        !buildValueTable(freq + kLSymbols, kMStateLog, kMExtraBits, kMBases, tables.m) ||
        !buildValueTable(freq + kLSymbols + kMSymbols, kDStateLog, kDExtraBits, kDBases, tables.d) ||
        !buildLiteralTable(freq + kLSymbols + kMSymbols + kDSymbols, tables.literal)) {
        return false;
    }

    // Literals come in groups of four, one per interleaved state.
    const std::size_t literalSlots = (std::size_t{h.literalCount} + 3) & ~std::size_t{3};
    // The slack lets copyWords read whole words past the last literal.
    literals.resize(literalSlots + lzcopy::kSlack);
    const std::uint8_t* literalEnd = payload + h.literalPayloadBytes;
    BackwardBitReader in;
    // The floor is the block start, so refills may load header bytes; decoding begins at the end
    // of the literal payload.
    if (!in.init(block, literalEnd, h.literalBits)) return false;
    std::uint32_t s0 = h.literalStates[0], s1 = h.literalStates[1], s2 = h.literalStates[2], s3 = h.literalStates[3];
    std::uint8_t* lit = literals.data();
    // One refill covers four literals: 56 bits hold four reads of at most 10 bits each.
    for (std::size_t i = 0; i < literalSlots; i += 4) {
        if (!in.refill()) return false;
        lit[i] = decodeLiteral(s0, tables.literal, in);
        lit[i + 1] = decodeLiteral(s1, tables.literal, in);
        lit[i + 2] = decodeLiteral(s2, tables.literal, in);
        lit[i + 3] = decodeLiteral(s3, tables.literal, in);
    }

    BackwardBitReader lmd;
    // The L, M, D stream follows the literal payload directly and is also read backwards from its
    // end.
    if (!lmd.init(block, literalEnd + h.lmdPayloadBytes, h.lmdBits)) return false;
    std::uint32_t ls = h.lState, ms = h.mState, ds = h.dState;
    const std::uint8_t* const litEnd = lit + h.literalCount;
    std::uint8_t* dst = out + outPos;
    std::uint8_t* const dstEnd = dst + h.rawBytes;
    // Carries over between matches in this block; starting at 0 means a first match with distance
    // 0 is rejected below.
    std::size_t distance = 0;
    for (std::uint32_t i = 0; i < h.matchCount; ++i) {
        if (!lmd.refill()) return false;
        const std::size_t l = decodeValue(ls, tables.l, lmd);
        const std::size_t m = decodeValue(ms, tables.m, lmd);
        // A zero distance repeats the previous one.
        if (const std::size_t d = decodeValue(ds, tables.d, lmd); d != 0) distance = d;
        // Each literal run must stay within the decoded literals, and the run plus its match
        // within this block's output.
        if (l > static_cast<std::size_t>(litEnd - lit) || l + m > static_cast<std::size_t>(dstEnd - dst)) return false;
        lzcopy::copyWords(dst, lit, l);
        dst += l;
        lit += l;
        if (m != 0) {
            // A distance may reach back into earlier blocks, but never before the start of the
            // whole output.
            if (distance == 0 || distance > static_cast<std::size_t>(dst - out)) return false;
            lzcopy::copyMatch(dst, distance, m);
            dst += m;
        }
    }
    // Output that falls short of rawBytes fails the block.
    return dst == dstEnd;
}

}  // namespace

// Picks the header layout by its magic: version 1 headers have a fixed size, while version 2
// headers give their own.
std::optional<FseBlockHeader> readFseBlockHeader(std::string_view block, std::size_t& headerSize) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(block.data());
    if (block.size() < 4) return std::nullopt;
    std::optional<FseBlockHeader> header;
    switch (load32(p)) {
        case kV1Magic:
            header = readV1(p, block.size());
            headerSize = kV1HeaderSize;
            break;
        case kV2Magic:
            header = readV2(p, block.size(), headerSize);
            break;
        default:
            return std::nullopt;
    }
    if (header && !isPlausible(*header)) return std::nullopt;
    return header;
}

std::optional<std::string> decode(std::string_view stream, std::size_t maxOutputBytes) {
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(stream.data());
    const std::size_t size = stream.size();
    std::string out;
    std::size_t written = 0;
    // Makes room for a block of `rawBytes` (plus copy slack); null when the
    // output would grow past the limit.
    const auto reserve = [&](std::uint64_t rawBytes) -> std::uint8_t* {
        // written never exceeds maxOutputBytes, so the subtraction cannot wrap.
        if (rawBytes > maxOutputBytes - written) return nullptr;
        // Returns the buffer's base rather than a pointer at written, since resize may move it;
        // callers add written themselves.
        out.resize(written + rawBytes + lzcopy::kSlack);
        return reinterpret_cast<std::uint8_t*>(out.data());
    };
    std::vector<std::uint8_t> literals;
    std::unique_ptr<FseTables> tables;

    std::size_t pos = 0;
    while (true) {
        const std::uint8_t* const block = begin + pos;
        const std::size_t left = size - pos;
        // Running out of input before the end-of-stream block fails the whole stream.
        if (left < 4) return std::nullopt;
        switch (load32(block)) {
            case kEndOfStreamMagic:
                // Trims the copy slack kept after the last block.
                out.resize(written);
                return out;
            case kRawMagic: {
                if (left < 8) return std::nullopt;
                const std::uint32_t rawBytes = load32(block + 4);
                if (rawBytes > left - 8) return std::nullopt;
                std::uint8_t* dst = reserve(rawBytes);
                if (!dst) return std::nullopt;
                std::memcpy(dst + written, block + 8, rawBytes);
                written += rawBytes;
                pos += 8 + std::size_t{rawBytes};
                break;
            }
            case kLzvnMagic: {
                if (left < 12) return std::nullopt;
                const std::uint32_t rawBytes = load32(block + 4);
                const std::uint32_t payloadBytes = load32(block + 8);
                // The product is 64-bit, so a large payload size cannot wrap; a rawBytes above 136
                // times the payload is rejected before any allocation.
                if (payloadBytes > left - 12 || rawBytes > payloadBytes * kLzvnMaxExpansion) return std::nullopt;
                std::uint8_t* dst = reserve(rawBytes);
                // The LZVN decoder gets the whole output base, so its matches may reach earlier
                // blocks, and this block's range runs from written to written + rawBytes.
                if (!dst || !lzvn::decodeBlock(block + 12, block + 12 + payloadBytes, dst, written, written + rawBytes)) {
                    return std::nullopt;
                }
                written += rawBytes;
                pos += 12 + std::size_t{payloadBytes};
                break;
            }
            case kV1Magic:
            case kV2Magic: {
                std::size_t headerSize = 0;
                const auto header = readFseBlockHeader(stream.substr(pos), headerSize);
                if (!header) return std::nullopt;
                // Summed in 64 bits; headerSize is at most left here because both header readers
                // check it against the input size.
                const std::uint64_t payloadBytes = std::uint64_t{header->literalPayloadBytes} + header->lmdPayloadBytes;
                if (payloadBytes > left - headerSize) return std::nullopt;
                std::uint8_t* dst = reserve(header->rawBytes);
                if (!dst) return std::nullopt;
                // The tables are allocated only on the first FSE block.
                if (!tables) tables = std::make_unique<FseTables>();
                if (!decodeFseBlock(*header, block, block + headerSize, dst, written, *tables, literals)) return std::nullopt;
                written += header->rawBytes;
                pos += headerSize + payloadBytes;
                break;
            }
            default:
                return std::nullopt;
        }
    }
}

}  // namespace corvane::lzfse
