/*
 * Tests LinkStoreWriter, which accepts save requests for notifications, transfers and clipboard
 * history and writes them to a LinkStore on its own thread. Each file is written at most once per
 * interval, and a later request replaces the one still waiting. A ManualClock supplies the
 * writer's time so the interval boundary can be hit exactly. wake() makes the writer re-check the
 * clock, and waitUntilIdle() waits until it has nothing more it may do yet. flush() and the
 * destructor must write whatever is still pending, and concurrent callers must leave the last
 * request on disk.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/store/LinkStoreWriter.hpp"
#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/logging/QuorAppLogger.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Offsets from a fixed base give notification n a distinct timestamp n seconds later.
TimePoint at(long long seconds) { return TimePoint(std::chrono::seconds(1'800'000'000 + seconds)); }

// Only the title depends on n. The tests identify which list reached disk by reading the titles
// back.
MirroredNotification notification(int n) {
    return MirroredNotification(Uuid::random(), "Messages", "Title " + std::to_string(n), "Body", "Pixel", at(n),
                                std::nullopt, false);
}

// A clock that moves only when the test says so.
class ManualClock {
public:
    // The offset is atomic because the writer thread calls now() through function() while the test
    // thread calls advance().
    std::chrono::steady_clock::time_point now() const { return start_ + std::chrono::milliseconds(offset_.load()); }
    void advance(std::chrono::milliseconds by) { offset_ += by.count(); }
    // The lambda captures this, so the clock must outlive any writer using it. Each test's writer
    // is a local, so it is destroyed before the fixture's clock.
    LinkStoreWriter::Clock function() const {
        return [this] { return now(); };
    }

private:
    // Fixed at construction, so now() only moves forward through advance().
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<long long> offset_{0};
};

class LinkStoreWriterTest : public ::testing::Test {
protected:
    // Declared first so its directory exists before the logger and store that use it, and is
    // removed only after they are destroyed.
    TempDir temp;
    std::shared_ptr<QuorAppLogger> logger =
        std::make_shared<QuorAppLogger>("CorvaneWriterTests", temp.path() / "logs", 1 << 20, 1, nullptr);
    LinkStore store{temp.path() / "store", logger};
    ManualClock clock;

    // Reads the notifications back from disk through the store, in stored order.
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& n : store.loadNotifications()) result.push_back(n.title);
        return result;
    }
};

TEST_F(LinkStoreWriterTest, EachFileIsWrittenAtMostOncePerIntervalWithTheNewestList) {
    // With a 1s interval and the manual clock, time stands still until the test advances it.
    LinkStoreWriter writer(store, 1s, clock.function());
    // The first save goes out at once, off the caller's thread.
    writer.saveNotifications({notification(1)});
    writer.waitUntilIdle();
    EXPECT_EQ(titles(), std::vector<std::string>{"Title 1"});

    // Within the second: each newer list replaces the waiting one, nothing is written.
    for (int i = 2; i <= 50; ++i) writer.saveNotifications({notification(i)});
    // 999ms is one short of the interval, so the waiting list must still be held after the writer
    // re-checks.
    clock.advance(999ms);
    writer.wake();
    writer.waitUntilIdle();
    EXPECT_EQ(titles(), std::vector<std::string>{"Title 1"});
    // Another file is not held up by this one.
    writer.saveTransfers({LinkFileTransferRecord(Uuid::random(), "a", "/tmp/a", 1, "Pixel",
                                                 TransferDirection::phoneToMac, std::nullopt, false, at(1))});
    writer.waitUntilIdle();
    EXPECT_EQ(store.loadTransfers().size(), 1u);

    // This brings the total to exactly 1s since the first write. The last of the 49 queued lists
    // (Title 50) then goes out, and the earlier ones never do.
    clock.advance(1ms);
    writer.wake();
    writer.waitUntilIdle();
    EXPECT_EQ(titles(), std::vector<std::string>{"Title 50"}) << "the newest list, once the second is over";
}

// The clock is never advanced here, so only flush() and the destructor can get the second and
// later saves onto disk.
TEST_F(LinkStoreWriterTest, WaitingSavesAreWrittenByFlushAndAtTheEnd) {
    {
        LinkStoreWriter writer(store, 1s, clock.function());
        writer.saveNotifications({notification(1)});
        writer.waitUntilIdle();
        writer.saveNotifications({notification(2)});
        // Returns only after the waiting list is on disk, even though the interval has not passed.
        writer.flush();
        EXPECT_EQ(titles(), std::vector<std::string>{"Title 2"});
        writer.saveNotifications({notification(3)});
        writer.saveClipboardHistory({ClipboardSyncEntry(Uuid::random(), "x", "Pixel", ClipboardDirection::phoneToMac,
                                                        std::string(64, 'a'), at(1))});
    }
    // The writer's scope has ended, so its destructor must have written both the pending
    // notifications and the pending clipboard save.
    EXPECT_EQ(titles(), std::vector<std::string>{"Title 3"});
    EXPECT_EQ(store.loadClipboardHistory().size(), 1u);
}

// Many threads saving while the writer writes: the last list asked for is what stays.
TEST_F(LinkStoreWriterTest, TheLastSaveWinsUnderConcurrentCallers) {
    // A zero interval and the default clock let writes run as fast as the writer thread can go
    // while the four threads keep saving.
    LinkStoreWriter writer(store, 0ms);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) writer.saveNotifications({notification(t * 100 + i)});
        });
    }
    for (auto& thread : threads) thread.join();
    // Every thread has been joined, so this is the last request. The flush must leave it on disk
    // rather than an earlier list written late.
    writer.saveNotifications({notification(999)});
    writer.flush();
    EXPECT_EQ(titles(), std::vector<std::string>{"Title 999"});
}

}  // namespace
}  // namespace corvane
