/*
 * Tests QuorBinaryLocator, which finds a named tool as a regular executable file and refuses
 * candidates whose folders or file another user owns or may write. The bin subfolder of a bundled
 * resources folder is searched before the resources folder itself and before the caller's extra
 * folders, and fixed system folders are searched before the absolute entries of PATH. locate
 * returns the chosen path or nullopt, and untrustedReason gives the refusal text for one path.
 * Each refusal reaches the callback set with setSkipReport as one line. PATH and that callback are
 * process-wide, so ScopedPath and SkipLines set them for one test and undo the change in their
 * destructors.
 */
#include "kit/process/QuorBinaryLocator.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/process/ProcessTestSupport.hpp"

namespace corvane {
namespace {

using std::filesystem::perms;
using testing::TempDir;

// Mode 0700 lets the owner read, write and run the file, and sets no group or other bits that the
// write checks could refuse.
constexpr auto kExecutable = perms::owner_all;
// Mode 0600 keeps the file readable but not executable, so locate must pass over it.
constexpr auto kPlain = perms::owner_read | perms::owner_write;
// A name that no system directory holds.
constexpr const char* kTool = "corvane-locator-test-tool";

// Sets PATH for one test and puts the old value back.
class ScopedPath {
public:
    // The old value is copied before setenv overwrites it; an overwrite flag of 1 replaces any
    // existing PATH.
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    // A PATH that was absent beforehand is removed again rather than restored as an empty string,
    // so a test that starts without PATH ends without it.
    ~ScopedPath() {
        if (old_) {
            ::setenv("PATH", old_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

private:
    // Empty when PATH was unset, which keeps "unset" apart from "set to the empty string".
    std::optional<std::string> old_;
};

// PATH names a folder that does not exist, so only the given folders and the system folders can
// answer, and kTool is in neither. Each step takes away the current winner. Removing the bin copy
// exposes the resources copy. Passing no resources folder exposes extra1, although the resources
// copy still exists. Clearing extra1's execute bits exposes extra2.
TEST(BinaryLocatorTest, ResourcesBinComesFirstThenResourcesThenExtraDirectories) {
    TempDir dir;
    const auto resources = dir.path() / "resources";
    const auto inBin = dir.write("resources/bin/" + std::string(kTool), "", kExecutable);
    const auto inResources = dir.write("resources/" + std::string(kTool), "", kExecutable);
    const auto inExtra1 = dir.write("extra1/" + std::string(kTool), "", kExecutable);
    const auto inExtra2 = dir.write("extra2/" + std::string(kTool), "", kExecutable);
    const std::vector<std::string> extras = {(dir.path() / "extra1").string(), (dir.path() / "extra2").string()};
    ScopedPath path("/nonexistent");

    EXPECT_EQ(QuorBinaryLocator::locate(kTool, resources, extras), inBin);
    // The next call finds the resources copy, so the bin folder is looked at again on every call.
    std::filesystem::remove(inBin);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, resources, extras), inResources);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), inExtra1);
    std::filesystem::permissions(inExtra1, kPlain);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), inExtra2) << "a non-executable file is skipped";
}

// Folder a holds a directory named like the tool, and folder b holds a script with a shebang but
// no execute bits. Neither is a regular executable file, so nothing is found although both names
// exist.
TEST(BinaryLocatorTest, DirectoriesAndPlainFilesAreNotTools) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "a" / kTool);
    dir.write("b/" + std::string(kTool), "#!/bin/sh\n", kPlain);
    ScopedPath path("/nonexistent");
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, {(dir.path() / "a").string(), (dir.path() / "b").string()}),
              std::nullopt);
}

// A system folder also holds sh, so getting the bundled copy shows that resources/bin is searched
// before the system folders.
TEST(BinaryLocatorTest, ResourcesBinWinsOverSystemDirectories) {
    TempDir dir;
    const auto bundled = dir.write("resources/bin/sh", "", kExecutable);
    EXPECT_EQ(QuorBinaryLocator::locate("sh", dir.path() / "resources"), bundled);
}

// PATH lists only a folder with its own sh, so an sh found anywhere else came from a system folder
// searched first. ASSERT_TRUE ends the test before an empty result would be dereferenced.
TEST(BinaryLocatorTest, SystemDirectoriesComeBeforePath) {
    TempDir dir;
    dir.write("path/sh", "", kExecutable);
    ScopedPath path((dir.path() / "path").string());
    const auto found = QuorBinaryLocator::locate("sh", std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_NE(found->parent_path(), dir.path() / "path");
}

TEST(BinaryLocatorTest, PathContributesOnlyItsAbsoluteNonEmptyEntriesInOrder) {
    TempDir dir;
    dir.write("relative/" + std::string(kTool), "", kExecutable);
    const auto second = dir.write("second/" + std::string(kTool), "", kExecutable);
    const auto third = dir.write("third/" + std::string(kTool), "", kExecutable);
    const auto cwd = std::filesystem::current_path();
    // With the working directory at dir, the entry "relative" names a real folder holding an
    // executable kTool, so a nullopt result means relative entries are refused, not merely
    // missing. The EXPECTs below do not return early, so the old directory is still restored.
    std::filesystem::current_path(dir.path());

    {
        // Empty entries, a relative one and a folder that does not exist are all skipped, so
        // second wins, and third wins once second's copy is gone.
        ScopedPath path(":relative::" + (dir.path() / "missing").string() + ":" + (dir.path() / "second").string() +
                        "::" + (dir.path() / "third").string() + ":");
        EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), second);
        std::filesystem::remove(second);
        EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), third);
    }
    {
        // "relative", "." and the empty trailing entry are all non-absolute.
        ScopedPath path("relative:.:");
        EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), std::nullopt) << "relative entries are skipped";
    }
    std::filesystem::current_path(cwd);
}

// A miss is not remembered: the same call finds the tool once it has been written to the extra
// folder.
TEST(BinaryLocatorTest, NothingIsCached) {
    TempDir dir;
    const std::vector<std::string> extras = {dir.path().string()};
    ScopedPath path("/nonexistent");
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), std::nullopt);
    const auto installed = dir.write(kTool, "", kExecutable);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), installed);
}

// Collects what the locator reports about skipped tools for one test.
class SkipLines {
public:
    // The callback captures this, so the destructor clears it with nullptr before lines is
    // destroyed; a later report in another test would otherwise write into a dead vector.
    SkipLines() {
        QuorBinaryLocator::setSkipReport([this](const std::string& line) { lines.push_back(line); });
    }
    ~SkipLines() { QuorBinaryLocator::setSkipReport(nullptr); }
    std::vector<std::string> lines;
};

// A failing chmod fails the test and names the path. Being an ASSERT in a void helper, it returns
// only from the helper.
void setMode(const std::filesystem::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

// A folder or tool that another user owns or may change is never run: a `pactl` planted in
// a shared folder that comes first would run as this user. The next trusted one is taken.
TEST(BinaryLocatorTest, SkipsToolsInFoldersOrFilesOthersControl) {
    // The chown rows give the planted folder or file to this uid, and the expected reason text
    // names it.
    const uid_t stranger = 4242;
    struct Row {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        bool strangerOwnsFolder;
        bool strangerOwnsFile;
        const char* reason;  // part of the reported line; empty: the tool is trusted
    };
    // Each row sets the planted folder and file modes. For example, 0775 carries the group write
    // bit (020) and is refused, while 0700 and 0755 pass. The sticky 01777 row is refused because
    // it is the tool's own folder; the sticky exception shown in the next test applies only to
    // folders above that one.
    const Row rows[] = {
        {"own folder and file", 0755, 0755, false, false, ""},
        {"private folder", 0700, 0700, false, false, ""},
        {"group-writable folder", 0775, 0755, false, false, "may be changed by other users"},
        {"world-writable folder", 0757, 0755, false, false, "may be changed by other users"},
        {"shared sticky folder", 01777, 0755, false, false, "may be changed by other users"},
        {"group-writable tool", 0755, 0775, false, false, "may be changed by other users"},
        {"world-writable tool", 0755, 0757, false, false, "may be changed by other users"},
        {"folder of another user", 0755, 0755, true, false, "belongs to uid 4242"},
        {"tool of another user", 0755, 0755, false, true, "belongs to uid 4242"},
    };
    for (const auto& row : rows) {
        // chown to another uid needs root, so an ordinary user skips the two ownership rows and
        // still runs the other seven.
        if ((row.strangerOwnsFolder || row.strangerOwnsFile) && ::geteuid() != 0) continue;  // chown needs root
        TempDir dir;
        // Both copies are executable scripts, and planted is listed first among the extra folders.
        // It is chosen unless refused, and then the second folder's copy is chosen.
        const auto planted = dir.write("planted/" + std::string(kTool), "#!/bin/sh\n", kExecutable);
        const auto trusted = dir.write("trusted/" + std::string(kTool), "#!/bin/sh\n", kExecutable);
        setMode(planted.parent_path(), row.folderMode);
        setMode(planted, row.fileMode);
        if (row.strangerOwnsFolder) ASSERT_EQ(::chown(planted.parent_path().c_str(), stranger, stranger), 0);
        if (row.strangerOwnsFile) ASSERT_EQ(::chown(planted.c_str(), stranger, stranger), 0);
        ScopedPath path("/nonexistent");
        SkipLines skipped;
        const std::vector<std::string> extras = {planted.parent_path().string(), trusted.parent_path().string()};
        // An empty reason marks a row whose planted copy must be accepted.
        const bool refused = *row.reason != '\0';
        EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), refused ? trusted : planted) << row.name;
        EXPECT_EQ(QuorBinaryLocator::untrustedReason(planted).has_value(), refused) << row.name;
        if (refused) {
            ASSERT_EQ(skipped.lines.size(), 1u) << row.name;
            // The reported line has the form "Skipped <path>: <reason>", checked here in two
            // parts.
            EXPECT_NE(skipped.lines[0].find("Skipped " + planted.string() + ": "), std::string::npos) << skipped.lines[0];
            EXPECT_NE(skipped.lines[0].find(row.reason), std::string::npos) << skipped.lines[0];
            // A second search over the same folders adds no line, so a refused path is reported
            // once even across calls.
            QuorBinaryLocator::locate(kTool, std::nullopt, extras);
            EXPECT_EQ(skipped.lines.size(), 1u) << "reported once";
        } else {
            EXPECT_TRUE(skipped.lines.empty()) << row.name;
        }
    }
}

// Links are followed: the folders on the way to the real file count, and so do the
// folders above the tool's own (a shared sticky one aside).
TEST(BinaryLocatorTest, ChecksTheWayThroughLinksAndUpperFolders) {
    // bin/kTool is a relative link to ../opt/tool/kTool, and the checks must judge the folders of
    // the real file.
    TempDir dir;
    SkipLines skipped;
    const auto real = dir.write("opt/tool/" + std::string(kTool), "#!/bin/sh\n", kExecutable);
    std::filesystem::create_directories(dir.path() / "bin");
    const auto link = dir.path() / "bin" / kTool;
    std::filesystem::create_symlink("../opt/tool/" + std::string(kTool), link);
    EXPECT_EQ(QuorBinaryLocator::untrustedReason(link), std::nullopt);

    // The real file's folder, now writable by all, is named in the reason instead of the link's
    // bin folder, which shows the link was resolved first.
    setMode(real.parent_path(), 0777);
    EXPECT_EQ(QuorBinaryLocator::untrustedReason(link),
              "folder " + real.parent_path().string() + " may be changed by other users");
    setMode(real.parent_path(), 0755);

    // A folder above the tool's own that others may write (not sticky) lets them swap it.
    setMode(dir.path() / "opt", 0777);
    // opt lies above the tool's own folder; writable by all and not sticky, it still makes the
    // tool refused.
    EXPECT_TRUE(QuorBinaryLocator::untrustedReason(real).has_value());
    // With the sticky bit (01777), the same upper folder is accepted.
    setMode(dir.path() / "opt", 01777);
    EXPECT_EQ(QuorBinaryLocator::untrustedReason(real), std::nullopt);

    // A searched folder that is itself a link to a shared folder.
    std::filesystem::create_directory_symlink(dir.path() / "opt" / "tool", dir.path() / "linked");
    // The tool's folder becomes group-writable and is searched through the folder link "linked",
    // so the searched folder is resolved too and the tool is refused.
    setMode(real.parent_path(), 0775);
    ScopedPath path("/nonexistent");
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, {(dir.path() / "linked").string()}), std::nullopt);
    // There is only one line, because the untrustedReason calls above report nothing through the
    // callback; only locate does.
    EXPECT_EQ(skipped.lines.size(), 1u);

    // loopA and loopB point at each other, so the path never resolves, and untrustedReason gives a
    // reason for it.
    std::filesystem::create_symlink("loopB", dir.path() / "bin" / "loopA");
    std::filesystem::create_symlink("loopA", dir.path() / "bin" / "loopB");
    EXPECT_TRUE(QuorBinaryLocator::untrustedReason(dir.path() / "bin" / "loopA").has_value()) << "a loop of links";
}

// ScopedPath saves the current PATH, and the unsetenv after it leaves PATH absent for the call;
// the destructor brings the saved value back.
TEST(BinaryLocatorTest, MissingPathFindsNothingBeyondTheFixedDirectories) {
    ScopedPath path("");
    ::unsetenv("PATH");
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace corvane
