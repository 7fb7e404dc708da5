/*
 * Tests how incoming files and folders are placed into a target folder. Content is first written
 * to a staging item inside the target folder. moveToFreeName then renames it to the requested name
 * or, when that is taken, to a numbered variant such as "shot (1).png", and never replaces an
 * existing item. The cases cover eight threads racing for one name, a whole staged folder, the
 * permission mode placed items end up with under several umasks, and removal of stale staging left
 * by an earlier run. They also cover receiveThroughStaging, which gives a filler a staged path and
 * removes its staging folder whether the filler returns or throws.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <set>
#include <stdexcept>
#include <thread>

#include "kit/TempDir.hpp"
#include "kit/foundation/IncomingFilePlacement.hpp"

using namespace corvane;
using namespace corvane::IncomingFilePlacement;
using corvane::testing::TempDir;
using corvane::testing::writeFile;

TEST(IncomingFilePlacement, MoveNeverReplacesAnExistingFile) {
    TempDir dir;
    writeFile(dir.path() / "shot.png", "old");
    const auto staged = writeStagingFile(dir.path(), "new");
    // "shot.png" already holds "old", so the move takes the first numbered variant, with the
    // number placed before the extension.
    const auto target = moveToFreeName(staged, dir.path(), "shot.png");
    EXPECT_EQ(target, dir.path() / "shot (1).png");
    // The staged file is moved rather than copied, so nothing is left at the staging path.
    EXPECT_FALSE(std::filesystem::exists(staged));
    std::ifstream old(dir.path() / "shot.png");
    std::string oldText((std::istreambuf_iterator<char>(old)), {});
    EXPECT_EQ(oldText, "old");
}

TEST(IncomingFilePlacement, ConcurrentArrivalsUnderOneNameAllSurvive) {
    TempDir dir;
    // Eight threads each stage their own content and then race to place it under the same name;
    // every one must end up under a distinct name with its content intact.
    constexpr int kWriters = 8;
    std::vector<std::filesystem::path> results(kWriters);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            const auto staged = writeStagingFile(dir.path(), std::to_string(i));
            // The counter works as a start barrier, so the moves run as close together as
            // possible; without it the threads would mostly run one after another and the race
            // would not be exercised.
            ++ready;
            while (ready.load() < kWriters) std::this_thread::yield();
            // Only thread i writes results[i], and the vector is read only after every join, so it
            // needs no lock.
            results[i] = moveToFreeName(staged, dir.path(), "Corvane-Android-20261213-091542.png");
        });
    }
    for (auto& t : threads) t.join();
    const std::set<std::filesystem::path> distinct(results.begin(), results.end());
    // Eight distinct paths show that no two moves picked the same free name.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
    std::set<std::string> contents;
    for (const auto& path : results) {
        std::ifstream in(path);
        contents.insert(std::string((std::istreambuf_iterator<char>(in)), {}));
    }
    // Eight distinct contents show that no placed file was overwritten by another writer.
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(kWriters));
}

TEST(IncomingFilePlacement, StagingFolderMovesAsAWhole) {
    TempDir dir;
    const auto staging = makeStagingDirectory(dir.path());
    writeFile(staging / "DCIM" / "a.jpg", "a");
    // A DCIM folder already exists, so the staged DCIM folder moves with its contents to "DCIM
    // (1)".
    std::filesystem::create_directory(dir.path() / "DCIM");
    const auto target = moveToFreeName(staging / "DCIM", dir.path(), "DCIM");
    EXPECT_EQ(target, dir.path() / "DCIM (1)");
    EXPECT_TRUE(std::filesystem::exists(target / "a.jpg"));
}

// What arrives is the user's file: the mode a new file of theirs gets, under any umask.
TEST(IncomingFilePlacement, PlacedItemsGetTheUsersNormalMode) {
    TempDir dir;
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits of st_mode.
        return info.st_mode & 07777;
    };
    // The umask is set for the whole process before each placement; for example, mask 077 should
    // give 0600 for the file and 0700 for the folder.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const mode_t previous = ::umask(mask);
        const auto file = moveToFreeName(writeStagingFile(dir.path(), "png"), dir.path(), "shot.png");
        const auto staging = makeStagingDirectory(dir.path());
        std::filesystem::create_directory(staging / "DCIM");
        ::chmod((staging / "DCIM").c_str(), 0700);
        const auto folder = moveToFreeName(staging / "DCIM", dir.path(), "DCIM");
        // The emptied staging folder is removed so it does not stay behind in the target folder.
        std::filesystem::remove(staging);
        ::umask(previous);
        // Worked example: mask 022 expects 0644 for the file and 0755 for the folder.
        EXPECT_EQ(modeOf(file), 0666 & ~mask) << std::oct << mask;
        EXPECT_EQ(modeOf(folder), 0777 & ~mask) << std::oct << mask;
    }
}

TEST(IncomingFilePlacement, StagingLeftByAKilledRunGoesWithTheNextPlacement) {
    TempDir dir;
    const auto age = [](const std::filesystem::path& path, std::chrono::minutes ago) {
        // Only the modification time is moved back by the given minutes (the access time uses
        // UTIME_OMIT), and symlinks are not followed.
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - ago.count() * 60, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    const auto oldFile = writeStagingFile(dir.path(), "left");
    const auto oldFolder = makeStagingDirectory(dir.path());
    writeFile(oldFolder / "DCIM" / "a.jpg", "a");
    const auto busyFolder = makeStagingDirectory(dir.path());  // a pull still writing deep inside
    writeFile(busyFolder / "DCIM" / "b.jpg", "b");
    const auto youngFile = writeStagingFile(dir.path(), "young");
    // notes.txt is an ordinary user file, so it must survive even though it is old.
    writeFile(dir.path() / "notes.txt", "mine");
    // Everything listed is aged 61 minutes. The busy folder's b.jpg keeps a fresh time, and that
    // fresh entry deep inside keeps the whole folder. The young file, at 59 minutes, stays just
    // under the age at which the old items are removed.
    for (const auto& path : {oldFile, oldFolder, oldFolder / "DCIM", oldFolder / "DCIM" / "a.jpg", busyFolder,
                             busyFolder / "DCIM", dir.path() / "notes.txt"})
        age(path, std::chrono::minutes(61));
    age(youngFile, std::chrono::minutes(59));

    // The placement itself triggers the cleanup; its own staging file is fresh and lands as
    // new.txt.
    moveToFreeName(writeStagingFile(dir.path(), "new"), dir.path(), "new.txt");
    EXPECT_FALSE(std::filesystem::exists(oldFile));
    EXPECT_FALSE(std::filesystem::exists(oldFolder));
    EXPECT_TRUE(std::filesystem::exists(busyFolder / "DCIM" / "b.jpg"));
    EXPECT_TRUE(std::filesystem::exists(youngFile));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.txt"));
}

// What the filler writes takes a free name; the staging folder goes whether it succeeds or throws.
TEST(IncomingFilePlacement, ReceivingThroughStagingLeavesOnlyTheFile) {
    TempDir dir;
    writeFile(dir.path() / "a.txt", "old");
    // The filler gets a path carrying the requested name inside a staging folder of its own,
    // directly under the target folder.
    const auto target = receiveThroughStaging(dir.path(), "a.txt", [&](const std::filesystem::path& staged) {
        EXPECT_EQ(staged.filename(), "a.txt");
        EXPECT_EQ(staged.parent_path().parent_path(), dir.path()) << "a folder of its own in the target folder";
        writeFile(staged, "new");
    });
    // a.txt already exists, so the result takes the numbered name "a (1).txt".
    EXPECT_EQ(target, dir.path() / "a (1).txt");
    // The filler writes partial content and then throws; the exception reaches the caller.
    EXPECT_THROW(receiveThroughStaging(dir.path(), "b.txt",
                                       [](const std::filesystem::path& staged) {
                                           writeFile(staged, "partial");
                                           throw std::runtime_error("the tool failed");
                                       }),
                 std::runtime_error);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
    // Only the two placed files remain: neither call leaves a staging folder, and the failed call
    // leaves no b.txt.
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "a (1).txt"}));
}
