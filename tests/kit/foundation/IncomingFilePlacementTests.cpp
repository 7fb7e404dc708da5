#include <gtest/gtest.h>

#include <atomic>
#include <set>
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
    const auto target = moveToFreeName(staged, dir.path(), "shot.png");
    EXPECT_EQ(target, dir.path() / "shot (1).png");
    EXPECT_FALSE(std::filesystem::exists(staged));
    std::ifstream old(dir.path() / "shot.png");
    std::string oldText((std::istreambuf_iterator<char>(old)), {});
    EXPECT_EQ(oldText, "old");
}

TEST(IncomingFilePlacement, ConcurrentArrivalsUnderOneNameAllSurvive) {
    TempDir dir;
    constexpr int kWriters = 8;
    std::vector<std::filesystem::path> results(kWriters);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            const auto staged = writeStagingFile(dir.path(), std::to_string(i));
            ++ready;
            while (ready.load() < kWriters) std::this_thread::yield();
            results[i] = moveToFreeName(staged, dir.path(), "Corvane-Android-20261213-091542.png");
        });
    }
    for (auto& t : threads) t.join();
    const std::set<std::filesystem::path> distinct(results.begin(), results.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
    std::set<std::string> contents;
    for (const auto& path : results) {
        std::ifstream in(path);
        contents.insert(std::string((std::istreambuf_iterator<char>(in)), {}));
    }
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(kWriters));
}

TEST(IncomingFilePlacement, StagingFolderMovesAsAWhole) {
    TempDir dir;
    const auto staging = makeStagingDirectory(dir.path());
    writeFile(staging / "DCIM" / "a.jpg", "a");
    std::filesystem::create_directory(dir.path() / "DCIM");
    const auto target = moveToFreeName(staging / "DCIM", dir.path(), "DCIM");
    EXPECT_EQ(target, dir.path() / "DCIM (1)");
    EXPECT_TRUE(std::filesystem::exists(target / "a.jpg"));
}
