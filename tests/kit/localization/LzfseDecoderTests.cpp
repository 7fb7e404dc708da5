/*
 * Checks the LZFSE decoder against reference fixtures, hand-built blocks, and truncated or damaged
 * streams. Small helpers read and write little-endian fields, so tests can assemble blocks and
 * patch header fields in place. splitBlocks walks a stream one block at a time, sizing each block
 * by its magic. withV1Headers uses it to rewrite every packed-header block into the plain layout,
 * so the same fixtures exercise both header forms. Decoded output is compared byte for byte with a
 * fixture file, or by size and FNV-1a digest. kVectors feeds the reference, header-conversion and
 * truncation tests, while the damage test keeps its own list of fixtures.
 */
#include "kit/localization/LzfseDecoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/localization/LocalizationTestSupport.hpp"

namespace corvane {
namespace {

using testing::lzfseFixture;
using testing::readFile;

// Assembles the value from the highest byte down, shifting left each time, so bytes 01 02 03 04
// give 0x04030201. Using at() means a read past the end throws std::out_of_range instead of
// reading beyond the string.
std::uint32_t le32(const std::string& s, std::size_t pos) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s.at(pos + i));
    return v;
}

// Writes the low byte first. operator[] does no bounds check, so the caller must already have four
// bytes in place at pos.
void put32(std::string& s, std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[pos + i] = static_cast<char>(v >> (8 * i));
}

// Only the low 16 bits of v are kept, so 0x10001 is written as 1.
void put16(std::string& s, std::size_t pos, std::uint32_t v) {
    s[pos] = static_cast<char>(v);
    s[pos + 1] = static_cast<char>(v >> 8);
}

// Gives the four-byte little-endian form of a block magic, used to start hand-built blocks and as
// the end marker.
std::string magic(std::uint32_t m) {
    std::string s(4, '\0');
    put32(s, 0, m);
    return s;
}

std::uint64_t fnv1a(const std::string& bytes) {
    // The 64-bit FNV-1a offset basis. XOR-ing each byte before multiplying by the FNV prime is the
    // 1a order. Empty input returns this basis unchanged.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The fixtures come from the reference encoder. Large expected outputs are
// kept as size and FNV-1a digest instead of in full.
struct Vector {
    const char* compressed;
    const char* expectedFile;  // null: compare size and digest
    // Read only when expectedFile is null; the vectors with a file leave it and the digest at
    // zero.
    std::size_t expectedSize;
    std::uint64_t expectedDigest;
};

// Any vector added here also enters DecodesPlainV1HeadersLikeTheirPackedForm, whose expected count
// of converted streams may then change.
const Vector kVectors[] = {
    {"empty.bin.lzfse", "empty.bin", 0, 0},
    {"tiny.txt.lzfse", "tiny.txt", 0, 0},
    {"small-catalog.json.lzfse", "small-catalog.json", 0, 0},
    {"medium-catalog.json.lzfse", "medium-catalog.json", 0, 0},
    {"random-64k.bin.lzfse", "random-64k.bin", 0, 0},
    {"repeats.txt.lzfse", nullptr, 450004, 0x6270f79ccad82fa3ULL},
    {"large-catalog.json.lzfse", nullptr, 3807125, 0xfcf101b3acda8ebaULL},
};

void expectDecodesToReference(const std::string& compressed, const Vector& v) {
    const auto decoded = lzfse::decode(compressed);
    // ASSERT in a helper returns only from the helper, so the calling loop still goes on to the
    // next vector.
    ASSERT_TRUE(decoded.has_value()) << v.compressed;
    if (v.expectedFile) {
        // EXPECT_TRUE on == reports a mismatch without gtest printing both whole outputs.
        EXPECT_TRUE(*decoded == readFile(lzfseFixture(v.expectedFile))) << v.compressed;
    } else {
        EXPECT_EQ(decoded->size(), v.expectedSize) << v.compressed;
        EXPECT_EQ(fnv1a(*decoded), v.expectedDigest) << v.compressed;
    }
}

TEST(LzfseDecoder, DecodesEveryReferenceVector) {
    for (const auto& v : kVectors) expectDecodesToReference(readFile(lzfseFixture(v.compressed)), v);
}

// The bytes of each block of a stream, up to and including the end marker.
std::vector<std::string> splitBlocks(const std::string& stream) {
    std::vector<std::string> blocks;
    std::size_t pos = 0;
    while (true) {
        // Raw blocks are an 8-byte header plus the stored length read at offset 4. LZVN blocks are
        // a 12-byte header plus the payload length at offset 8. Packed blocks are the parsed
        // header size plus both payloads. Any other magic, the end marker included, counts as four
        // bytes.
        const std::uint32_t m = le32(stream, pos);
        std::size_t size = 4;
        if (m == lzfse::kRawMagic) {
            size = 8 + le32(stream, pos + 4);
        } else if (m == lzfse::kLzvnMagic) {
            size = 12 + le32(stream, pos + 8);
        } else if (m == lzfse::kV2Magic) {
            std::size_t headerSize = 0;
            const auto h = lzfse::readFseBlockHeader(std::string_view(stream).substr(pos), headerSize);
            EXPECT_TRUE(h.has_value());
            // Stops on an unreadable header instead of looping on a size that cannot be worked
            // out.
            if (!h) return blocks;
            size = headerSize + h->literalPayloadBytes + h->lmdPayloadBytes;
        }
        blocks.push_back(stream.substr(pos, size));
        // The end marker is pushed before this check, so it is part of the result; bytes after it
        // are never returned.
        if (m == lzfse::kEndOfStreamMagic) return blocks;
        pos += size;
    }
}

// The same block with its header in the plain "bvx1" layout.
std::string asV1Block(const std::string& v2Block) {
    std::size_t headerSize = 0;
    // h is dereferenced unchecked: the input must be a packed block that readFseBlockHeader
    // accepts, as splitBlocks has already confirmed.
    const auto h = lzfse::readFseBlockHeader(v2Block, headerSize);
    // Fixed layout: magic at 0, raw size at 4, total payload at 8, literal and match counts at 12
    // and 16, the two payload sizes at 20 and 24, literal bits at 28, four 16-bit literal states
    // from 32, LMD bits at 40, 16-bit L, M and D states at 44, 46 and 48, then the 16-bit
    // frequency table from 50.
    std::string out(lzfse::kV1HeaderSize, '\0');
    put32(out, 0, lzfse::kV1Magic);
    put32(out, 4, h->rawBytes);
    put32(out, 8, h->literalPayloadBytes + h->lmdPayloadBytes);
    put32(out, 12, h->literalCount);
    put32(out, 16, h->matchCount);
    put32(out, 20, h->literalPayloadBytes);
    put32(out, 24, h->lmdPayloadBytes);
    // Bit counts are negative; the cast keeps the two's-complement pattern, so -2 is stored as
    // 0xFFFFFFFE.
    put32(out, 28, static_cast<std::uint32_t>(h->literalBits));
    for (int i = 0; i < 4; ++i) put16(out, 32 + 2 * i, h->literalStates[i]);
    put32(out, 40, static_cast<std::uint32_t>(h->lmdBits));
    put16(out, 44, h->lState);
    put16(out, 46, h->mState);
    put16(out, 48, h->dState);
    for (std::size_t i = 0; i < lzfse::kFrequencyCount; ++i) put16(out, 50 + 2 * i, h->frequencies[i]);
    // Both payloads follow the header unchanged, so only the header encoding differs from the
    // packed block.
    return out + v2Block.substr(headerSize);
}

std::string withV1Headers(const std::string& stream) {
    std::string out;
    // Raw, LZVN and end-marker blocks are copied as they are; bytes after the end marker are
    // dropped.
    for (const auto& block : splitBlocks(stream)) out += le32(block, 0) == lzfse::kV2Magic ? asV1Block(block) : block;
    return out;
}

TEST(LzfseDecoder, DecodesPlainV1HeadersLikeTheirPackedForm) {
    int converted = 0;
    for (const auto& v : kVectors) {
        const std::string stream = readFile(lzfseFixture(v.compressed));
        const std::string v1 = withV1Headers(stream);
        // A stream with no packed block comes back identical and is skipped, so it does not count
        // as converted.
        if (v1 == stream) continue;
        ++converted;
        expectDecodesToReference(v1, v);
    }
    // Four of the seven fixtures are expected to contain packed blocks.
    EXPECT_EQ(converted, 4);
}

TEST(LzfseDecoder, ReadsThePackedHeaderFields) {
    std::size_t headerSize = 0;
    const std::string stream = readFile(lzfseFixture("repeats.txt.lzfse"));
    // Parsing from offset 0 reads the first block, so this fixture must begin with a packed block.
    const auto h = lzfse::readFseBlockHeader(stream, headerSize);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->rawBytes, 450004u);
    EXPECT_EQ(h->literalCount, 8u);
    EXPECT_EQ(h->literalPayloadBytes, 3u);
    EXPECT_EQ(h->matchCount, 192u);
    EXPECT_EQ(h->literalBits, -2);
    // A header longer than 32 bytes means the packed header goes on past its fixed fields.
    EXPECT_GT(headerSize, 32u);
    std::uint32_t literalTotal = 0;
    // The literal frequencies are the last kLiteralSymbols entries of the table.
    for (std::size_t i = lzfse::kFrequencyCount - lzfse::kLiteralSymbols; i < lzfse::kFrequencyCount; ++i) {
        literalTotal += h->frequencies[i];
    }
    EXPECT_EQ(literalTotal, 1024u);  // the encoder normalises to the full state count
}

TEST(LzfseDecoder, EndMarkerAloneIsEmptyAndTrailingBytesAreIgnored) {
    // An end marker alone yields an engaged optional holding an empty string, not a failure.
    EXPECT_EQ(lzfse::decode(magic(lzfse::kEndOfStreamMagic)), std::string());
    // Decoding stops at the end marker, so the appended text never reaches the output.
    EXPECT_EQ(lzfse::decode(readFile(lzfseFixture("tiny.txt.lzfse")) + "junk after the end"), std::string("hello"));
}

TEST(LzfseDecoder, ConcatenatedBlocksDecodeInOrderAndMatchesReachEarlierBlocks) {
    // Stored "hello", then an LZVN block that repeats it from five bytes back.
    std::string raw = magic(lzfse::kRawMagic) + std::string(4, '\0') + "hello";
    // Stored length 5 matches the five bytes of "hello" that follow the header.
    put32(raw, 4, 5);
    const std::string lzvnPayload = std::string("\x10\x05", 2) + std::string("\x06\0\0\0\0\0\0\0", 8);
    std::string lzvn = magic(lzfse::kLzvnMagic) + std::string(8, '\0') + lzvnPayload;
    put32(lzvn, 4, 5);
    // The payload length field is 10: the two opcode bytes plus the eight end bytes.
    put32(lzvn, 8, static_cast<std::uint32_t>(lzvnPayload.size()));
    // The match copies from output written by the previous block, so the decoder must keep its
    // output window across blocks.
    EXPECT_EQ(lzfse::decode(raw + lzvn + magic(lzfse::kEndOfStreamMagic)), std::string("hellohello"));

    // A whole LZFSE stream after a stored block.
    const std::string medium = readFile(lzfseFixture("medium-catalog.json.lzfse"));
    // The fixture brings its own end marker, so the stored block is followed by packed blocks and
    // then the end.
    const auto decoded = lzfse::decode(raw + medium);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == "hello" + readFile(lzfseFixture("medium-catalog.json")));
}

TEST(LzfseDecoder, RespectsTheOutputLimit) {
    const std::string large = readFile(lzfseFixture("large-catalog.json.lzfse"));
    // The limit is inclusive: exactly the decoded size of 3807125 passes, and one byte less fails.
    EXPECT_FALSE(lzfse::decode(large, 3807124).has_value());
    EXPECT_TRUE(lzfse::decode(large, 3807125).has_value());
    // "hello" is five bytes, one more than the limit of 4.
    EXPECT_FALSE(lzfse::decode(readFile(lzfseFixture("tiny.txt.lzfse")), 4).has_value());
}

TEST(LzfseDecoder, EveryTruncationFails) {
    for (const auto& v : kVectors) {
        const std::string stream = readFile(lzfseFixture(v.compressed));
        // All cuts near both ends and some spread over the middle (fewer in
        // the large stream, whose every cut decodes megabytes first).
        const std::size_t stride = stream.size() / (stream.size() > 100000 ? 10 : 100) + 1;
        // Steps one byte at a time within 64 bytes of either end. Cut 0 tests empty input, and
        // since cut stays below the size, the full stream is never tried.
        for (std::size_t cut = 0; cut < stream.size(); cut += (cut < 64 || stream.size() - cut < 64) ? 1 : stride) {
            EXPECT_FALSE(lzfse::decode(std::string_view(stream).substr(0, cut)).has_value()) << v.compressed << " cut " << cut;
        }
    }
}

// Overwrites bytes all over each stream. Whatever the decoder answers, it must
// not read or write outside its buffers (the sanitizer build checks that);
// damage inside the entropy-coded data mostly yields a clean failure.
TEST(LzfseDecoder, DamagedStreamsNeverEscapeTheirBuffers) {
    // A fixed seed makes every run overwrite the same bytes. Shifting out the low 8 bits drops the
    // bits of this power-of-two LCG that repeat with the shortest periods.
    std::uint32_t seed = 12345;
    const auto nextRandom = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int failures = 0;
    for (const char* name : {"tiny.txt.lzfse", "small-catalog.json.lzfse", "medium-catalog.json.lzfse",
                             "repeats.txt.lzfse", "random-64k.bin.lzfse"}) {
        const std::string stream = readFile(lzfseFixture(name));
        // Each stream is damaged in both its packed-header and plain-header forms.
        for (const std::string& base : {stream, withV1Headers(stream)}) {
            for (int round = 0; round < 120; ++round) {
                std::string damaged = base;
                // One to three bytes are overwritten; a position can be hit more than once.
                const int hits = 1 + static_cast<int>(nextRandom() % 3);
                for (int i = 0; i < hits; ++i) damaged[nextRandom() % damaged.size()] = static_cast<char>(nextRandom());
                // A 1 MiB limit lies above every listed fixture's size, so undamaged content never
                // fails on the limit alone.
                const auto decoded = lzfse::decode(damaged, 1 << 20);
                if (decoded) {
                    EXPECT_LE(decoded->size(), 1u << 20);
                } else {
                    ++failures;
                }
            }
        }
    }
    // Across all rounds at least one damaged stream must be rejected.
    EXPECT_GT(failures, 0);
}

// Wraps an LZVN payload in a block that announces rawBytes of output and follows it with the end
// marker.
std::string lzvnStream(std::uint32_t rawBytes, const std::string& payload) {
    std::string block = magic(lzfse::kLzvnMagic) + std::string(8, '\0') + payload;
    put32(block, 4, rawBytes);
    put32(block, 8, static_cast<std::uint32_t>(payload.size()));
    return block + magic(lzfse::kEndOfStreamMagic);
}

// The same eight-byte end sequence that closes the LZVN payload in the concatenation test.
const std::string kLzvnEnd("\x06\0\0\0\0\0\0\0", 8);

TEST(LzfseDecoder, RejectsMalformedBlocks) {
    std::string rawTooShort = magic(lzfse::kRawMagic) + std::string(4, '\0') + "abc" + magic(lzfse::kEndOfStreamMagic);
    // The raw block announces 100 bytes but only "abc" and the end marker follow it.
    put32(rawTooShort, 4, 100);

    struct Case {
        const char* what;
        std::string stream;
    };
    const Case cases[] = {
        {"empty input", ""},
        {"unknown magic", magic(0x33787662) + magic(lzfse::kEndOfStreamMagic)},
        {"stored block longer than the input", rawTooShort},
        {"LZVN match before the output start", lzvnStream(3, std::string("\x00\x01", 2) + kLzvnEnd)},
        {"LZVN repeat with no earlier distance", lzvnStream(4, std::string("\xf4", 1) + kLzvnEnd)},
        {"LZVN undefined opcode", lzvnStream(1, std::string("\xe1" "a" "\x70", 3) + kLzvnEnd)},
        {"LZVN opcode without literals that has no meaning", lzvnStream(1, std::string("\xe1" "a" "\x1e", 3) + kLzvnEnd)},
        {"LZVN literals beyond the payload", lzvnStream(5, std::string("\xe5" "ab", 3))},
        {"LZVN without its end opcode", lzvnStream(1, std::string("\xe1" "a", 2))},
        {"LZVN end before the output is complete", lzvnStream(2, std::string("\xe1" "a", 2) + kLzvnEnd)},
        {"LZVN output longer than announced", lzvnStream(1, std::string("\xe2" "ab", 3) + kLzvnEnd)},
        {"LZVN end opcode cut short", lzvnStream(1, std::string("\xe1" "a\x06\0\0", 5))},
    };
    // Each case must yield nullopt; the label names the case in the failure message.
    for (const auto& c : cases) EXPECT_FALSE(lzfse::decode(c.stream).has_value()) << c.what;

    // Literals "ab", a match of three at distance two, then two more at the same distance.
    EXPECT_EQ(lzfse::decode(lzvnStream(7, std::string("\x80\x02" "ab" "\xf2", 5) + kLzvnEnd)), std::string("abababa"));
}

TEST(LzfseDecoder, RejectsInconsistentLzfseHeaders) {
    // The plain layout puts each field at a fixed offset. Because the first block starts at offset
    // 0, these offsets land in its header, and the ASSERT confirms the undamaged form decodes.
    const std::string v1 = withV1Headers(readFile(lzfseFixture("repeats.txt.lzfse")));
    ASSERT_EQ(lzfse::decode(v1)->size(), 450004u);
    // Frequencies start at offset 50, two bytes each, and the literal ones are last, so this is
    // the offset of the first literal frequency.
    const std::size_t literalFreqs = 50 + 2 * (lzfse::kFrequencyCount - lzfse::kLiteralSymbols);

    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        // True means a 32-bit field written with put32; false means a 16-bit field written with
        // put16.
        bool wide;
    };
    const Case cases[] = {
        {"one more byte announced", 4, 450005, true},
        {"one byte fewer announced", 4, 450003, true},
        {"more literals than a block holds", 12, 40001, true},
        {"more matches than a block holds", 16, 10001, true},
        {"literal payload beyond the input", 20, 1u << 30, true},
        {"positive bit count", 28, 1, true},
        {"bit count below -7", 28, static_cast<std::uint32_t>(-8), true},
        {"literal state beyond its table", 32, 1024, false},
        {"L state beyond its table", 44, 64, false},
        {"D state beyond its table", 48, 256, false},
        {"literal frequencies above the state count", literalFreqs, 1025, false},
    };
    for (const auto& c : cases) {
        std::string damaged = v1;
        if (c.wide) {
            put32(damaged, c.offset, c.value);
        } else {
            put16(damaged, c.offset, c.value);
        }
        EXPECT_FALSE(lzfse::decode(damaged).has_value()) << c.what;
    }

    // Packed form: a header size that cuts into the fixed fields or runs past the input.
    const std::string v2 = readFile(lzfseFixture("repeats.txt.lzfse"));
    for (std::uint32_t headerSize : {0u, 31u, 32u, 100000u}) {
        std::string damaged = v2;
        // The packed form is patched at offset 24, the field this test treats as the header size.
        put32(damaged, 24, headerSize);
        EXPECT_FALSE(lzfse::decode(damaged).has_value()) << "header size " << headerSize;
    }
}

}  // namespace
}  // namespace corvane
