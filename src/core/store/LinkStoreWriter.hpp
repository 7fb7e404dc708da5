#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/store/LinkStore.hpp"

namespace corvane {

// Saves the store's lists on its own thread, each file at most once per
// `interval`: a save asked for sooner waits, and a newer one replaces it.
// Whatever waits is written by flush() and by the destructor, so nothing
// asked for is lost at a normal exit. Thread-safe.
class LinkStoreWriter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` absent: the steady clock.
    explicit LinkStoreWriter(LinkStore store, std::chrono::milliseconds interval = std::chrono::seconds(1),
                             Clock clock = {});
    ~LinkStoreWriter();
    LinkStoreWriter(const LinkStoreWriter&) = delete;
    LinkStoreWriter& operator=(const LinkStoreWriter&) = delete;

    void savePairedDevices(std::vector<PairedDeviceRecord> devices);
    void saveNotifications(std::vector<MirroredNotification> notifications);
    // Copies only what the file keeps of each text.
    void saveClipboardHistory(const std::vector<ClipboardSyncEntry>& entries);
    void saveTransfers(std::vector<LinkFileTransferRecord> transfers);

    // Writes everything waiting, on the calling thread, after any write in progress.
    void flush();
    // Waits until every save due by the clock has been written (for tests with an injected clock).
    void waitUntilIdle();
    // Makes the writer look at the clock again (after an injected clock moved).
    void wake();

private:
    using Save = std::function<void(const LinkStore&)>;
    void schedule(std::string_view fileName, Save save);
    void run();
    // The first waiting save whose file may be written at `now`.
    std::map<std::string, Save, std::less<>>::iterator dueLocked(std::chrono::steady_clock::time_point now);

    const LinkStore store_;
    const std::chrono::milliseconds interval_;
    const Clock clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Save, std::less<>> waiting_;
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> lastWrite_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace corvane
