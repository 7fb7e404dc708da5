#include "kit/process/QuorBinaryLocator.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/process/ProcessTestSupport.hpp"

namespace corvane {
namespace {

using std::filesystem::perms;
using testing::TempDir;

constexpr auto kExecutable = perms::owner_all;
constexpr auto kPlain = perms::owner_read | perms::owner_write;
// A name that no system directory holds.
constexpr const char* kTool = "corvane-locator-test-tool";

// Sets PATH for one test and puts the old value back.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (old_) {
            ::setenv("PATH", old_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

private:
    std::optional<std::string> old_;
};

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
    std::filesystem::remove(inBin);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, resources, extras), inResources);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), inExtra1);
    std::filesystem::permissions(inExtra1, kPlain);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), inExtra2) << "a non-executable file is skipped";
}

TEST(BinaryLocatorTest, DirectoriesAndPlainFilesAreNotTools) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "a" / kTool);
    dir.write("b/" + std::string(kTool), "#!/bin/sh\n", kPlain);
    ScopedPath path("/nonexistent");
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, {(dir.path() / "a").string(), (dir.path() / "b").string()}),
              std::nullopt);
}

TEST(BinaryLocatorTest, ResourcesBinWinsOverSystemDirectories) {
    TempDir dir;
    const auto bundled = dir.write("resources/bin/sh", "", kExecutable);
    EXPECT_EQ(QuorBinaryLocator::locate("sh", dir.path() / "resources"), bundled);
}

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
    std::filesystem::current_path(dir.path());

    {
        ScopedPath path(":relative::" + (dir.path() / "missing").string() + ":" + (dir.path() / "second").string() +
                        "::" + (dir.path() / "third").string() + ":");
        EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), second);
        std::filesystem::remove(second);
        EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), third);
    }
    {
        ScopedPath path("relative:.:");
        EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), std::nullopt) << "relative entries are skipped";
    }
    std::filesystem::current_path(cwd);
}

TEST(BinaryLocatorTest, NothingIsCached) {
    TempDir dir;
    const std::vector<std::string> extras = {dir.path().string()};
    ScopedPath path("/nonexistent");
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), std::nullopt);
    const auto installed = dir.write(kTool, "", kExecutable);
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt, extras), installed);
}

TEST(BinaryLocatorTest, MissingPathFindsNothingBeyondTheFixedDirectories) {
    ScopedPath path("");
    ::unsetenv("PATH");
    EXPECT_EQ(QuorBinaryLocator::locate(kTool, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace corvane
