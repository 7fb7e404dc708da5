/*
 * Tests the foundation helpers: ISO-8601 UTC dates, random UUIDs, atomic and exclusive file
 * writes, whole and bounded file reads, and XDG user directories. It also covers removal of stale
 * atomic-write temporaries and a writability probe. FilesTest gives each test a fresh directory
 * under the system temp directory, named with a random UUID, and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/foundation/Uuid.hpp"
#include "kit/foundation/XdgDirs.hpp"

using namespace corvane;
namespace fs = std::filesystem;

// format drops the milliseconds and formatMillis keeps three digits, so parsing format(t) gives t
// cut to whole seconds. parse accepts only that exact Z form. It rejects fractions, offsets, a
// space separator, invalid calendar dates and times (a non-leap Feb 29, month 13, hour 24) and
// both listed extreme years.
TEST(IsoDate, FormatsAndParsesWholeSecondsInUtc) {
    const auto t = TimePoint(std::chrono::seconds(1797153342)) + std::chrono::milliseconds(117);
    EXPECT_EQ(isodate::format(t), "2026-12-13T09:15:42Z");
    EXPECT_EQ(isodate::formatMillis(t), "2026-12-13T09:15:42.117Z");
    EXPECT_EQ(isodate::parse("2026-12-13T09:15:42Z"), isodate::wholeSeconds(t));
    EXPECT_EQ(isodate::format(TimePoint{}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(isodate::format(TimePoint(std::chrono::seconds(-1))), "1969-12-31T23:59:59Z");
    EXPECT_TRUE(isodate::parse("2024-02-29T00:00:00Z"));
    for (const char* bad : {"2026-12-13T09:15:42.000Z", "2026-12-13T09:15:42+00:00", "2026-12-13 09:15:42Z",
                            "2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-13T24:00:00Z", "",
                            "9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z"}) {
        EXPECT_FALSE(isodate::parse(bad)) << bad;
    }
}

// The string form is 36 characters, carries version digit 4 at index 14 and uses only uppercase
// hex. parse accepts lowercase and normalises it, but requires hyphens and rejects non-hex
// characters.
TEST(Uuid, RandomIsVersion4AndRoundTripsUpperCase) {
    const Uuid u = Uuid::random();
    const std::string s = u.string();
    ASSERT_EQ(s.size(), 36u);
    EXPECT_EQ(s[14], '4');
    EXPECT_EQ(s.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(Uuid::parse(s), u);
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(Uuid::parse("e621e1f8c36c495a93fc0c247a3e6e5f"));
    EXPECT_FALSE(Uuid::parse("g621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_NE(Uuid::random(), u);
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvane-files-" + Uuid::random().string());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// writeAtomically returns a falsy error on success. The result must have owner read/write
// permissions only, and the single directory entry shows no temporary file is left behind. A
// missing parent directory yields an error rather than being created.
TEST_F(FilesTest, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    const auto target = dir_ / "settings.json";
    ASSERT_FALSE(files::writeAtomically(target, "one"));
    ASSERT_FALSE(files::writeAtomically(target, "two"));
    EXPECT_EQ(files::readAll(target), "two");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_TRUE(files::writeAtomically(dir_ / "missing" / "x.json", "x"));
    EXPECT_FALSE(files::readAll(dir_ / "nothing"));
}

// readAll gives nullopt for a missing path or a directory, but "" for an empty file, and returns
// bytes as they are, including NUL and 0xFF.
TEST_F(FilesTest, ReadAllGivesNothingForWhatIsNoReadableFile) {
    EXPECT_FALSE(files::readAll(dir_ / "missing"));
    EXPECT_FALSE(files::readAll(dir_)) << "a directory is not an empty file";
    std::ofstream(dir_ / "empty");
    EXPECT_EQ(files::readAll(dir_ / "empty"), "");
    const std::string binary("a\0b\xFF", 4);
    std::ofstream(dir_ / "binary", std::ios::binary) << binary;
    EXPECT_EQ(files::readAll(dir_ / "binary"), binary);
}

// A second create on the same path fails with file_exists and leaves the first contents untouched.
TEST_F(FilesTest, ExclusiveCreateNeverReplaces) {
    const auto target = dir_ / "shot.png";
    ASSERT_FALSE(files::createExclusive(target, "first"));
    EXPECT_EQ(files::createExclusive(target, "second"), std::errc::file_exists);
    EXPECT_EQ(files::readAll(target), "first");
}

// HOME and XDG_CONFIG_HOME are pointed into the test directory. "$HOME/" in a value expands, and a
// value of $HOME itself counts as unset. An absolute path is used as it stands, and a missing key
// falls back to HOME joined with the default. A relative XDG_CONFIG_HOME is ignored in favour of
// HOME/.config.
TEST_F(FilesTest, UserDirectoriesFollowUserDirsFile) {
    const char* oldHome = std::getenv("HOME");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saveHome = oldHome ? oldHome : "", saveConfig = oldConfig ? oldConfig : "";
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
    fs::create_directories(dir_ / "cfg");
    std::ofstream(dir_ / "cfg" / "user-dirs.dirs") << "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n";
    EXPECT_EQ(xdg::userDirectory("DOWNLOAD", "Downloads"), dir_ / "İndirilenler");
    EXPECT_EQ(xdg::userDirectory("DESKTOP", "Desktop"), dir_ / "Desktop");  // $HOME itself means unset
    EXPECT_EQ(xdg::userDirectory("PICTURES", "Pictures"), fs::path("/srv/pics"));
    EXPECT_EQ(xdg::userDirectory("MUSIC", "Music"), dir_ / "Music");
    EXPECT_EQ(xdg::configHome(), dir_ / "cfg");
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ(xdg::configHome(), dir_ / ".config");
    if (oldHome) setenv("HOME", saveHome.c_str(), 1);
    if (oldConfig) setenv("XDG_CONFIG_HOME", saveConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

// The limit is 4 bytes. A FIFO or folder is refused as notRegularFile without blocking. A 5-byte
// file is tooLarge with empty bytes, yet size still reports its real length, and exactly 4 bytes
// is ok.
TEST_F(FilesTest, BoundedReadRefusesWhatIsNoRegularFileOrTooLargeWithoutWaiting) {
    using Status = files::BoundedRead::Status;
    // A FIFO without a writer used to block the reader for good.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    std::ofstream(dir_ / "five") << "12345";
    std::ofstream(dir_ / "four") << "1234";
    fs::create_directories(dir_ / "folder");
    struct Case {
        const char* name;
        Status status;
    };
    for (const auto& [name, status] : std::vector<Case>{{"fifo", Status::notRegularFile},
                                                        {"folder", Status::notRegularFile},
                                                        {"missing", Status::missing},
                                                        {"five", Status::tooLarge},
                                                        {"four", Status::ok}}) {
        const auto read = files::readRegularFile(dir_ / name, 4);
        EXPECT_EQ(read.status, status) << name;
        EXPECT_EQ(read.bytes, status == Status::ok ? "1234" : "") << name;
    }
    EXPECT_EQ(files::readRegularFile(dir_ / "five", 4).size, 5u);
}

// Temporaries take the ".<target>.<uuid>.tmp" shape. Only stale should go: fresh is newer than the
// one-hour cutoff, and locked is flocked by a live descriptor. link is a symlink, folder is a
// directory, and foreign fails the predicate.
TEST_F(FilesTest, OnlyStaleUnlockedTemporariesOfTheGivenTargetsAreRemoved) {
    const auto temporary = [&](std::string_view target) {
        return "." + std::string(target) + "." + Uuid::random().string() + ".tmp";
    };
    const auto age = [&](const std::string& name) {
        // AT_SYMLINK_NOFOLLOW ages the link itself without touching the stale file it points to.
        const timespec past[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), past, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    const std::string stale = temporary("settings.json"), fresh = temporary("settings.json"),
                      locked = temporary("notifications.json"), link = temporary("settings.json"),
                      folder = temporary("settings.json"), foreign = temporary("other.json");
    for (const auto& name : {stale, fresh, locked, foreign}) std::ofstream(dir_ / name) << "x";
    fs::create_symlink(dir_ / stale, dir_ / link);
    fs::create_directories(dir_ / folder);
    for (const auto& name : {stale, locked, link, folder, foreign}) age(name);
    // A writer that is still running holds its temporary file locked.
    const int writer = ::open((dir_ / locked).c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock taken through a read-only descriptor stands in for a running writer. It
    // is held until after removeStaleTemporaries returns.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    const auto removed = files::removeStaleTemporaries(
        dir_,
        [](std::string_view name) {
            return files::isAtomicWriteTemporary(name, "settings.json") ||
                   files::isAtomicWriteTemporary(name, "notifications.json");
        },
        std::chrono::system_clock::now() - std::chrono::hours(1));
    ::close(writer);
    EXPECT_EQ(removed, std::vector<std::string>{stale});
    for (const auto& name : {fresh, locked, link, folder, foreign})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;

    // A match needs the exact shape. The bare target, a non-UUID middle, an extra suffix, a
    // missing leading dot and another target's temporary all fail.
    EXPECT_TRUE(files::isAtomicWriteTemporary(stale, "settings.json"));
    for (const std::string& name : {std::string("settings.json"), "." + std::string("settings.json") + ".x.tmp",
                                   stale + ".tmp", stale.substr(1), foreign}) {
        EXPECT_FALSE(files::isAtomicWriteTemporary(name, "settings.json")) << name;
    }
}

// checkWritable returns a falsy error when a probe file can be created, and the probe is deleted
// afterwards. A path under a regular file cannot be created, so it reports an error.
TEST_F(FilesTest, WritabilityIsCheckedByCreatingAFile) {
    EXPECT_FALSE(files::checkWritable(dir_));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0) << "the probe is removed";
    std::ofstream(dir_ / "file") << "x";
    EXPECT_TRUE(files::checkWritable(dir_ / "file" / "below"));
}
