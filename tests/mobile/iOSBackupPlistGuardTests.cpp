#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mobile/iOSBackupPlist.hpp"
#include "mobile/iOSBackupPlistGuard.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"
#include "mobile/iOSBackupFixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

void appendBigEndian(std::string& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A binary property list whose root dictionary holds "Device Name" → a chain of `depth` arrays,
// each referring `fanout` times to the next (fan-out > 1 shares one object many times), ending
// in a string. `cycle` points the last array back to the first instead.
std::string chainedBinary(std::size_t depth, int fanout = 1, bool cycle = false) {
    std::string body = "bplist00";
    std::vector<std::uint64_t> offsets;
    const auto ref = [&](std::uint64_t object) { appendBigEndian(body, object, 4); };
    offsets.push_back(body.size());  // 0: the root dictionary
    body += '\xD1';
    ref(1);
    ref(2);
    offsets.push_back(body.size());  // 1: its key
    body += "\x5B" "Device Name";
    const std::uint64_t leaf = 2 + depth;
    for (std::size_t level = 0; level < depth; ++level) {
        offsets.push_back(body.size());
        body += static_cast<char>(0xA0 | fanout);
        const bool last = level + 1 == depth;
        for (int i = 0; i < fanout; ++i) ref(last && cycle ? 2 : 2 + level + 1);
    }
    offsets.push_back(body.size());  // the leaf
    body += "\x53" "end";
    const std::uint64_t table = body.size();
    for (const auto offset : offsets) appendBigEndian(body, offset, 4);
    body += std::string(6, '\0');
    body += '\x04';  // offset size
    body += '\x04';  // reference size
    appendBigEndian(body, leaf + 1, 8);
    appendBigEndian(body, 0, 8);
    appendBigEndian(body, table, 8);
    return body;
}

std::string nestedXML(std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += "<array>";
        close += "</array>";
    }
    return testing::xmlPlist("<key>Device Name</key><string>Deep</string>\n<key>Nest</key>" + open +
                             "<string>x</string>" + close + "\n");
}

TEST(iOSBackupPlistGuard, BoundsDepthAndExpandedSize) {
    const std::size_t limit = iOSBackupPlistGuard::maximumDepth;
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    // The root dictionary and the leaf take two of the levels.
    const Case cases[] = {
        {"binary at the limit", chainedBinary(limit - 2), true},
        {"binary one deeper", chainedBinary(limit - 1), false},
        {"binary 100,000 deep", chainedBinary(100'000), false},
        {"binary shared 2^40 times", chainedBinary(40, 2), false},
        {"binary shared within the node limit", chainedBinary(10, 2), true},
        {"binary cycle", chainedBinary(3, 1, true), false},
        {"xml at the limit", nestedXML(limit - 2), true},
        {"xml one deeper", nestedXML(limit - 1), false},
        {"xml 200,000 deep", nestedXML(200'000), false},
        {"xml with comments and self-closing tags",
         testing::xmlPlist("<!-- <dict> <dict> --><key>a</key><true/>"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iOSBackupPlistGuard::accepts(c.bytes), c.accepted) << c.name;
        // What the guard accepts libplist reads; what it refuses is no plist.
        EXPECT_EQ(iOSBackupPlist::decodeInfo(c.bytes).has_value(), c.accepted) << c.name;
    }
    EXPECT_EQ(iOSBackupPlist::decodeInfo(chainedBinary(3))->deviceName, std::nullopt);
    EXPECT_EQ(iOSBackupPlist::decodeInfo(nestedXML(3))->deviceName, "Deep");

    // Truncated or lying trailers never read outside the bytes.
    const std::string good = chainedBinary(4);
    for (std::size_t cut = 0; cut < good.size(); cut += 3) {
        (void)iOSBackupPlistGuard::accepts(good.substr(0, cut));
    }
    std::string lying = good;
    lying[lying.size() - 8] = '\x7F';  // the offset table beyond the end
    EXPECT_FALSE(iOSBackupPlistGuard::accepts(lying));
}

TEST(iOSBackupPlistGuard, DiscoveryListsTheOtherBackupsBesideAHostileOne) {
    testing::TempDir temp;
    const fs::path root = temp.path() / "Backup";
    testing::BackupFolder good(root / "good");
    good.writeInfo("Ada", "UDID-A", "17.5", "2026-12-01T10:00:00Z");
    testing::BackupFolder deepBinary(root / "deep-binary");
    deepBinary.writeInfo(chainedBinary(100'000));
    testing::BackupFolder deepXML(root / "deep-xml");
    deepXML.writeInfo(nestedXML(200'000));
    const auto snapshots = iOSBackupSQLiteReader().discoverBackups({root});
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].deviceName, "Ada");
}

}  // namespace
}  // namespace corvane
