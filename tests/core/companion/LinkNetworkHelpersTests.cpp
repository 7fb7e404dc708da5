/*
 * Tests the companion network helpers as plain functions: constant-time comparison, ordering of
 * LAN IPv4 addresses, QR rendering to a pixel grid and to terminal text, cleaning of incoming file
 * names, and choosing a free save path. Most tests compare exact outputs for fixed inputs. The
 * file-name tests also check properties over random names, and the save-path tests run against a
 * real folder. UniqueSaveURLTest creates a fresh temporary folder for each test and removes it
 * afterwards.
 */
#include "core/companion/LinkNetworkHelpers.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <random>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace LinkNetworkHelpers;

// True when every character of s is in allowed, and also true for an empty s.
bool allOf(std::string_view s, std::string_view allowed) {
    return s.find_first_not_of(allowed) == std::string_view::npos;
}

// ---- comparison and digests ----

TEST(ConstantTimeEquals, ComparesWholeTexts) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    // Texts are equal only when their length and every byte match, embedded NUL and multibyte
    // UTF-8 included; a longer text or a case difference is unequal.
    const Case cases[] = {
        {"", "", true},
        {"123456", "123456", true},
        {"123456", "1234567", false},
        {"123456", "123457", false},
        {"", "0", false},
        {"token", "Token", false},
        {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
        {"çğıöşü", "çğıöşü", true},
    };
    for (const auto& c : cases) EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// ---- LAN addresses ----

TEST(LANAddresses, WiredAndWiFiInterfacesComeFirstEachGroupByName) {
    // The expectation puts en10, en2, eth0 and wlp2s0 first and docker0, tun0 and virbr0 after
    // them. Each group is sorted by name as text, so en10 comes before en2.
    const auto ordered = orderLANAddresses({
        {"virbr0", "192.168.122.1"},
        {"wlp2s0", "192.168.1.20"},
        {"docker0", "172.17.0.1"},
        {"en2", "10.0.0.2"},
        {"tun0", "10.8.0.5"},
        {"eth0", "192.168.1.30"},
        {"en10", "10.0.0.10"},
    });
    const std::vector<std::string> expected = {"10.0.0.10",     "10.0.0.2",   "192.168.1.30", "192.168.1.20",
                                               "172.17.0.1", "10.8.0.5", "192.168.122.1"};
    EXPECT_EQ(ordered, expected);
}

TEST(LANAddresses, DropsLinkLocalAndRepeatsKeepingFirst) {
    const auto ordered = orderLANAddresses({
        {"br0", "192.168.1.5"},
        {"eth1", "169.254.3.4"},
        {"eth0", "192.168.1.5"},
        {"eth0", "192.168.1.6"},
    });
    const std::vector<std::string> expected = {"192.168.1.5", "192.168.1.6"};
    EXPECT_EQ(ordered, expected);
}

TEST(LANAddresses, SameInterfaceKeepsEnumerationOrder) {
    // Two addresses on one interface keep the order they were listed in, not numeric order.
    const auto ordered = orderLANAddresses({{"eth0", "10.1.1.2"}, {"eth0", "10.1.1.1"}});
    const std::vector<std::string> expected = {"10.1.1.2", "10.1.1.1"};
    EXPECT_EQ(ordered, expected);
}

TEST(LANAddresses, NothingUsableGivesLoopback) {
    // An empty list, or one holding only link-local addresses, falls back to 127.0.0.1.
    EXPECT_EQ(orderLANAddresses({}), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(orderLANAddresses({{"wlan0", "169.254.10.10"}}), std::vector<std::string>{"127.0.0.1"});
}

TEST(LANAddresses, SystemListIsNeverEmptyAndHoldsDottedQuads) {
    // Reads the machine's real interfaces, so only properties are checked: each entry parses as
    // IPv4, none is link-local, and primaryLANIPv4 is the first entry.
    const auto addresses = localIPv4Addresses();
    ASSERT_FALSE(addresses.empty());
    for (const auto& a : addresses) {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
        EXPECT_FALSE(a.starts_with("169.254.")) << a;
    }
    EXPECT_EQ(primaryLANIPv4(), addresses.front());
}

// ---- QR codes ----

// Checks the finder pattern at the top-left corner of the symbol, `origin` modules in.
void expectFinderPattern(const QRCodeImage& image, int origin, int scale) {
    // Multiplies module coordinates by scale to sample the top-left pixel of that module.
    const auto module = [&](int mx, int my) { return image.isDark(mx * scale, my * scale); };
    // The outer 7 by 7 ring must be dark; one module of the light ring inside it and the dark
    // centre are also sampled.
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(module(origin + i, origin));
        EXPECT_TRUE(module(origin + i, origin + 6));
        EXPECT_TRUE(module(origin, origin + i));
        EXPECT_TRUE(module(origin + 6, origin + i));
    }
    EXPECT_FALSE(module(origin + 1, origin + 1));
    EXPECT_TRUE(module(origin + 3, origin + 3));
}

TEST(QRCode, ImageHasQuietZoneAndIsScaledByWholeFactor) {
    const std::string url = "http://192.168.1.20:54420/?token=0123456789abcdef01234567";
    const auto image = generateQRCodeImage(url, 220);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->dark.size(), static_cast<std::size_t>(image->size) * image->size);
    EXPECT_LE(image->size, 220);
    // 57 bytes need version 4 at level M: 33 modules, 41 with the quiet zone, scale 220 / 41 = 5.
    EXPECT_EQ(image->size, 41 * 5);
    // The quiet zone is 4 modules, 20 pixels at scale 5, and must be light along the top rows and
    // left columns.
    for (int i = 0; i < image->size; ++i) {
        for (int q = 0; q < 4 * 5; ++q) {
            EXPECT_FALSE(image->isDark(i, q));
            EXPECT_FALSE(image->isDark(q, i));
        }
    }
    expectFinderPattern(*image, 4, 5);
}

TEST(QRCode, TooSmallASizeStillGivesOnePixelPerModule) {
    // A 10-pixel request cannot hold 29 modules, so the scale floors at 1 and the image exceeds
    // the requested size.
    const auto image = generateQRCodeImage("hello", 10);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size, 21 + 8);  // version 1
    expectFinderPattern(*image, 4, 1);
}

TEST(QRCode, TextTooLongForAnySymbolGivesNothing) {
    // 4000 bytes exceed every symbol's capacity, so there is no image and the terminal text is
    // empty.
    EXPECT_FALSE(generateQRCodeImage(std::string(4000, 'x'), 200).has_value());
    EXPECT_EQ(qrCodeTerminalText(std::string(4000, 'x')), "");
}

TEST(QRCode, TerminalTextUsesHalfBlocksTwoRowsPerLine) {
    const auto textQR = qrCodeTerminalText("hello");
    const auto image = generateQRCodeImage("hello", 1);
    ASSERT_TRUE(image.has_value());
    // Requesting size 1 forces scale 1, so the pixel grid and the module grid coincide.
    const int width = image->size;  // one pixel per module
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits on newlines; start reaches the text's length only when the last character is a
    // newline.
    for (std::size_t nl; (nl = textQR.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(textQR.substr(start, nl - start));
    }
    EXPECT_EQ(start, textQR.size()) << "ends with a line break";
    // Two pixel rows per line, rounded up: the 29 pixels of version 1 give 15 lines.
    ASSERT_EQ(static_cast<int>(lines.size()), (width + 1) / 2);
    const std::string full = "\u2588", upper = "\u2580", lower = "\u2584";
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        std::size_t pos = 0;
        for (int x = 0; x < width; ++x) {
            // Light modules are drawn as ink: a full block when both rows are light, an upper or
            // lower half block when one is, and a space when both are dark. On an odd width the
            // last line has no second row.
            const bool top = !image->isDark(x, 2 * row);
            const bool bottom = 2 * row + 1 < width && !image->isDark(x, 2 * row + 1);
            const std::string& expected = top && bottom ? full : top ? upper : bottom ? lower : std::string(" ");
            ASSERT_EQ(lines[row].compare(pos, expected.size(), expected), 0) << "row " << row << " column " << x;
            pos += expected.size();
        }
        EXPECT_EQ(pos, lines[row].size());
    }
    // The quiet zone is light all round, so the first line is solid ink.
    std::string solid;
    for (int x = 0; x < width; ++x) solid += full;
    EXPECT_EQ(lines.front(), solid);
}

// ---- file names ----

TEST(SanitizeIncomingFileName, FollowsTheNamingRules) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // From these cases: only the part after the last slash or backslash is kept, and a name of
    // separators alone becomes one underscore per separator. Leading dots are removed and each
    // remaining pair of dots becomes an underscore. Reserved punctuation and control or
    // direction-override characters become underscores before Unicode spaces are trimmed, and
    // invalid UTF-8 becomes U+FFFD. A name left empty becomes corvane-file.bin.
    const Case cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"C:\\Users\\ayse\\Desktop\\report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/", "_"},
        {"///", "___"},
        {"\\", "_"},
        {"...", "corvane-file.bin"},
        {".", "corvane-file.bin"},
        {"", "corvane-file.bin"},
        {"   ", "corvane-file.bin"},
        {"archive..zip", "archive_zip"},
        {"a...b", "a_.b"},
        {".bashrc", "bashrc"},
        {"...hidden.txt", "hidden.txt"},
        {"what?.txt", "what_.txt"},
        {"time 10:30.txt", "time 10_30.txt"},
        {"a*b\"c<d>e|f", "a_b_c_d_e_f"},
        {"tab\there.txt", "tab_here.txt"},
        {"\tlead.txt", "_lead.txt"},
        {"  spaced name.txt ", "spaced name.txt"},
        {"name.txt\n", "name.txt_"},  // control characters go before trimming
        {"\u00a0nbsp.txt\u3000", "nbsp.txt"},
        {std::string_view("nul\0byte", 8), "nul_byte"},
        {"bell\x07.txt", "bell_.txt"},
        {"\xE2\x80\xAEtxt.exe", "_txt.exe"},  // right-to-left override
        {"şarkı sözleri.txt", "şarkı sözleri.txt"},
        {"bad\xFFutf8.txt", "bad\uFFFDutf8.txt"},
        {"dir/", "dir"},
        {" . ./x", "x"},
        {" .. ", "corvane-file.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeIncomingFileName(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(SanitizeIncomingFileName, NeverLeavesItsFolder) {
    // The fixed seed makes the 2000 random names the same on every run, and the small alphabet
    // makes dot runs and separators frequent.
    std::mt19937 rng(11);
    const std::string alphabet = "./\\ a:\t\x01";
    for (int i = 0; i < 2000; ++i) {
        std::string name;
        const int length = static_cast<int>(rng() % 12);
        for (int j = 0; j < length; ++j) name += alphabet[rng() % alphabet.size()];
        // Whatever the input, the result must be non-empty, contain no separator or pair of dots,
        // and not start with a dot.
        const auto safe = sanitizeIncomingFileName(name);
        ASSERT_FALSE(safe.empty());
        EXPECT_EQ(safe.find('/'), std::string::npos) << name;
        EXPECT_EQ(safe.find('\\'), std::string::npos) << name;
        EXPECT_NE(safe.front(), '.') << name;
        EXPECT_EQ(safe.find(".."), std::string::npos) << name;
    }
}

class UniqueSaveURLTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the gtest random seed with a fresh session token, so repeated or
        // parallel runs do not share a folder.
        dir_ = fs::temp_directory_path() /
               ("corvane-unique-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                generateSessionToken());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Creates a small file so that name counts as taken.
    void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

    fs::path dir_;
};

TEST_F(UniqueSaveURLTest, FreeNameIsKept) {
    EXPECT_EQ(uniqueSaveURL(dir_, "photo.jpg"), dir_ / "photo.jpg");
}

TEST_F(UniqueSaveURLTest, TakenNamesGetTheFirstFreeNumber) {
    struct Case {
        std::vector<std::string> taken;
        std::string name;
        std::string expected;
    };
    // The number goes before the last extension, and the lowest free number wins even when higher
    // ones are taken. A leading-dot name has no extension, and a trailing dot is dropped before
    // numbering.
    const Case cases[] = {
        {{"photo.jpg"}, "photo.jpg", "photo (1).jpg"},
        {{"photo.jpg", "photo (1).jpg", "photo (2).jpg"}, "photo.jpg", "photo (3).jpg"},
        {{"photo.jpg", "photo (2).jpg"}, "photo.jpg", "photo (1).jpg"},
        {{"README"}, "README", "README (1)"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (1).gz"},
        {{"archive.tar.gz", "archive.tar (1).gz"}, "archive.tar.gz", "archive.tar (2).gz"},
        {{".profile"}, ".profile", ".profile (1)"},
        {{"notes."}, "notes.", "notes (1)"},
    };
    for (const auto& c : cases) {
        // The folder is emptied between cases so taken names from one case do not carry into the
        // next.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& t : c.taken) touch(t);
        EXPECT_EQ(uniqueSaveURL(dir_, c.name), dir_ / c.expected) << c.name;
    }
}

TEST_F(UniqueSaveURLTest, FoldersAndDanglingLinksCountAsTaken) {
    // An existing folder and a symlink to a missing target both block their names, so the check
    // looks at the entry itself rather than at what it points to.
    fs::create_directory(dir_ / "shots");
    EXPECT_EQ(uniqueSaveURL(dir_, "shots"), dir_ / "shots (1)");
    fs::create_symlink(dir_ / "nowhere", dir_ / "link.txt");
    EXPECT_EQ(uniqueSaveURL(dir_, "link.txt"), dir_ / "link (1).txt");
}

TEST_F(UniqueSaveURLTest, AllNumbersTakenFallsBackToUUIDPrefix) {
    touch("a.txt");
    // With a (1) to a (9999) all taken, the name gets a 36-character UUID prefix of uppercase hex
    // and dashes, followed by a dash and the original name.
    for (int i = 1; i <= 9'999; ++i) touch("a (" + std::to_string(i) + ").txt");
    const auto path = uniqueSaveURL(dir_, "a.txt");
    EXPECT_EQ(path.parent_path(), dir_);
    const auto name = path.filename().string();
    ASSERT_EQ(name.size(), 36u + 1 + 5);
    EXPECT_TRUE(allOf(name.substr(0, 36), "0123456789ABCDEF-")) << name;
    EXPECT_EQ(name.substr(36), "-a.txt");
}

}  // namespace
}  // namespace corvane
