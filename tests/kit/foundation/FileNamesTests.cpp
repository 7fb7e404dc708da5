/*
 * Tests sanitize, which reduces a received name to a single file name usable inside its folder,
 * and freeLocation, which picks an unused path in a folder by numbering taken names.
 */
#include <gtest/gtest.h>

#include <utility>

#include "kit/TempDir.hpp"
#include "kit/foundation/FileNames.hpp"

using namespace corvane;
using corvane::testing::TempDir;

TEST(FileNames, SanitizedNamesStayInsideTheirFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"C:\\Users\\me\\report.pdf", "report.pdf"},
        {"/sdcard/DCIM/Camera/IMG_1.jpg", "IMG_1.jpg"},
        {"...", "corvane-file.bin"},
        {"..hidden", "hidden"},
        {"a..b.txt", "a_b.txt"},
        {"what?:now", "what__now"},
        {"tab\tname", "tab_name"},
        {"/", "_"},
        {"", "corvane-file.bin"},
        {"  spaced  ", "spaced"},
        {"rtl\u202Egnp.exe", "rtl_gnp.exe"},
    };
    for (const auto& [raw, safe] : cases) EXPECT_EQ(filenames::sanitize(raw), safe) << raw;
}

// The " (n)" suffix goes before the last extension only, or at the end when there is none. n
// counts up past names already taken, and a directory counts as taken just like a file.
TEST(FileNames, FreeLocationNumbersTakenNames) {
    TempDir dir;
    EXPECT_EQ(filenames::freeLocation(dir.path(), "photo.jpg"), dir.path() / "photo.jpg");
    dir.write("photo.jpg", "x");
    EXPECT_EQ(filenames::freeLocation(dir.path(), "photo.jpg"), dir.path() / "photo (1).jpg");
    dir.write("README", "x");
    EXPECT_EQ(filenames::freeLocation(dir.path(), "README"), dir.path() / "README (1)");
    dir.write("archive.tar.gz", "x");
    dir.write("archive.tar (1).gz", "x");
    EXPECT_EQ(filenames::freeLocation(dir.path(), "archive.tar.gz"), dir.path() / "archive.tar (2).gz");
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_EQ(filenames::freeLocation(dir.path(), "folder"), dir.path() / "folder (1)");
}
