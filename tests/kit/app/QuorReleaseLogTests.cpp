/*
 * Tests the release-log reader, which reads one JSON record per line, optionally filters by app
 * name and returns the newest first. It also covers record decoding with defaults and type checks,
 * fallback of localised texts, and the bundled log for this build. The remaining tests cover
 * SHA-256 hex digests of strings and files, and byte-count formatting that ignores the numeric
 * locale. Files are written into a TempDir that is removed when each test ends.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "kit/TempDir.hpp"
#include "kit/app/QuorAppVersion.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/app/QuorChecksum.hpp"
#include "kit/app/QuorReleaseLogReader.hpp"

namespace corvane {
namespace {

using testing::TempDir;

// The file mixes in a blank line, another app's record, a non-JSON line and a record whose toBuild
// is a string. The count of 3 shows these are skipped, that app names match whatever their case,
// and that the result reverses file order.
TEST(QuorReleaseLogTest, LoadsTheApplicationsRecordsNewestFirstSkippingBadLines) {
    TempDir temp;
    const auto file = temp.write("release-log.jsonl",
                                 R"({"app":"Corvane","toVersion":"0.1.0","toBuild":1,"timestamp":"2026-01-02T10:00:00Z"})"
                                 "\n\n"
                                 R"({"app":"Other","toVersion":"9.0.0"})"
                                 "\n"
                                 R"({"app":"corvane","toVersion":"0.2.0","toBuild":2})"
                                 "\n"
                                 "not json\n"
                                 R"({"app":"Corvane","toBuild":"three"})"
                                 "\n"
                                 R"({"app":"CORVANE","toVersion":"0.3.0","toBuild":3})");
    const auto records = QuorReleaseLogReader::load(file, "corvane");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].toVersion, "0.3.0");
    EXPECT_EQ(records[2].toVersion, "0.1.0");
    // id joins timestamp, app, version and build with dashes. shortDate keeps only the date part
    // before 'T'.
    EXPECT_EQ(records[2].id(), "2026-01-02T10:00:00Z-Corvane-0.1.0-1");
    EXPECT_EQ(records[2].shortDate(), "2026-01-02");
    // With nullopt as the app, nothing is filtered, so the other app's record also counts, giving
    // 4.
    EXPECT_EQ(QuorReleaseLogReader::load(file, std::nullopt).size(), 4u);
    EXPECT_TRUE(QuorReleaseLogReader::load(temp.path() / "missing.jsonl", std::nullopt).empty());
    // A directory reads as empty, the same as a missing file.
    EXPECT_TRUE(QuorReleaseLogReader::load(temp.path(), std::nullopt).empty());
}

// Missing members and a null fromBuild decode to their defaults instead of failing. A missing
// timestamp gives an empty shortDate.
TEST(QuorReleaseLogTest, MissingMembersTakeTheirDefaults) {
    const auto record = QuorReleaseLogRecord::decode(R"({"summary":"s","fromBuild":null})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->toVersion, "1.0.0");
    EXPECT_EQ(record->toBuild, 100);
    EXPECT_EQ(record->fromVersion, "0.0.0");
    EXPECT_EQ(record->fromBuild, 0);
    EXPECT_EQ(record->bumpKind, "patch");
    EXPECT_EQ(record->section, "Changed");
    EXPECT_EQ(record->shortDate(), "");
    // Rejected cases: details must be an array of strings, and i18n values must match their
    // field's type (string for summary, array for details). toBuild must be an integer, and the
    // top level must be an object.
    for (const auto* bad : {R"({"details":"x"})", R"({"details":[1]})", R"({"summary_i18n":{"tr":5}})",
                            R"({"details_i18n":{"tr":"x"}})", R"({"toBuild":1.5})", "[]"}) {
        EXPECT_FALSE(QuorReleaseLogRecord::decode(bad)) << bad;
    }
}

// Lookup goes from the exact language, to an entry with the same base language (ptPT finds pt-BR,
// zhHant finds zh-Hans), to English, to the plain field. An empty string or empty array counts as
// absent, so de falls to English and fr details skip the empty English list and reach "d".
TEST(QuorReleaseLogTest, LocalisedTextsFallBackThroughParentEnglishAndTheDefault) {
    const auto record = QuorReleaseLogRecord::decode(
        R"({"summary":"plain","details":["d"],"summary_i18n":{"en":"English","tr":"Türkçe","pt-BR":"Brasil","de":""},)"
        R"("details_i18n":{"zh-Hans":["简"],"en":[]}})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->localizedSummary(QuorLanguage::tr), "Türkçe");
    EXPECT_EQ(record->localizedSummary(QuorLanguage::ptPT), "Brasil");
    EXPECT_EQ(record->localizedSummary(QuorLanguage::de), "English");
    EXPECT_EQ(record->localizedSummary(QuorLanguage::fr), "English");
    EXPECT_EQ(record->localizedDetails(QuorLanguage::zhHant), std::vector<std::string>{"简"});
    EXPECT_EQ(record->localizedDetails(QuorLanguage::fr), std::vector<std::string>{"d"});
    const auto bare = QuorReleaseLogRecord::decode(R"({"summary":"plain"})");
    EXPECT_EQ(bare->localizedSummary(QuorLanguage::tr), "plain");
}

// CORVANE_SOURCE_DIR points the reader at the source tree's resources. The newest bundled record
// must carry the current version. Every record needs a plain and a Turkish summary, and its
// summary must not contain the checked substring.
TEST(QuorReleaseLogTest, TheBundledLogDescribesThisBuild) {
    const auto records = QuorReleaseLogReader::loadBundled("Corvane", std::filesystem::path(CORVANE_SOURCE_DIR) / "resources");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().toVersion, QuorAppVersion::current().shortVersion);
    for (const auto& record : records) {
        EXPECT_FALSE(record.summary.empty());
        EXPECT_FALSE(record.localizedSummary(QuorLanguage::tr).empty());
        EXPECT_EQ(record.summary.find("Mac"), std::string::npos);
    }
}

// Digests are lowercase hex and are compared against fixed expected strings. The million-byte
// input exercises hashing well beyond a single block.
TEST(QuorChecksumTest, MatchesKnownDigestsWholeAndInPieces) {
    EXPECT_EQ(QuorChecksum::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(QuorChecksum::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(QuorChecksum::sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Bytes, not text: embedded NUL and non-UTF-8 bytes are hashed as they are.
    EXPECT_EQ(QuorChecksum::sha256Hex(std::string_view("\0", 1)),
              "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
    EXPECT_EQ(QuorChecksum::sha256Hex(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Feeding the input in pieces, including an empty one, must match hashing it whole.
    QuorChecksum::Sha256 pieces;
    for (const char* piece : {"", "a", "bc"}) pieces.update(piece);
    EXPECT_EQ(pieces.finishHex(), QuorChecksum::sha256Hex("abc"));
}

// The second argument is the read chunk size. The large file's size is not a multiple of either
// chunk size, so a final partial chunk is always hashed. A chunk size of 0 behaves like the
// default. A missing path or a directory throws std::system_error instead of returning a value.
TEST(QuorChecksumTest, StreamsTheFileInChunks) {
    TempDir temp;
    const auto empty = temp.write("empty", "");
    const auto abc = temp.write("abc", "abc");
    const auto large = temp.write("large", std::string(3 * 1024 * 1024 + 7, 'x'));
    EXPECT_EQ(QuorChecksum::sha256(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(QuorChecksum::sha256(abc, 1), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(QuorChecksum::sha256(large, 1), QuorChecksum::sha256(large, 1 << 20));
    EXPECT_EQ(QuorChecksum::sha256(abc, 0), QuorChecksum::sha256(abc));
    EXPECT_THROW(QuorChecksum::sha256(temp.path() / "missing"), std::system_error);
    EXPECT_THROW(QuorChecksum::sha256(temp.path()), std::system_error);
}

// Negative counts clamp to "0 B". Units step by 1000; bytes have no decimals, KB and MB one, GB
// and TB two. The decimal point must stay '.' under a Turkish locale, whose own separator is a
// comma.
TEST(QuorByteFormatterTest, DecimalUnitsWhateverTheLocale) {
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {-5, "0 B"},          {0, "0 B"},           {999, "999 B"},           {1000, "1.0 KB"},
        {1500, "1.5 KB"},     {1'250'000, "1.2 MB"}, {2'500'000'000, "2.50 GB"}, {1'234'560'000'000, "1.23 TB"},
    };
    // The current LC_NUMERIC name is copied before switching so it can be restored. If the Turkish
    // locale is not installed, setlocale fails and the cases run in the old locale.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "tr_TR.UTF-8");
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(QuorByteFormatter::format(bytes), expected) << bytes;
    // EXPECT_EQ does not abort, so this restore is reached even when a case fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace corvane
