/*
 * Runs save requests for the store's list files on a background thread, keeping at most one
 * pending save per file so that a burst of changes becomes one write per file per interval.
 * schedule() stores or replaces a file's save in waiting_. run() picks a due save with
 * dueLocked(), stamps lastWrite_ and writes with the mutex released. writing_ marks a write by
 * either run() or flush(), so the two never write at once. Each change is announced on changed_,
 * which flush() and waitUntilIdle() also wait on.
 */
#include "core/store/LinkStoreWriter.hpp"

namespace corvane {

// thread_ is declared last, so run() starts only after store_, clock_, the mutex and the maps are
// built.
LinkStoreWriter::LinkStoreWriter(LinkStore store, std::chrono::milliseconds interval, Clock clock)
    : store_(std::move(store)),
      interval_(interval),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      thread_([this] { run(); }) {}

// flush() runs first so that whatever waits is written here. stopping_ is set under the mutex so
// the thread cannot miss it between its check and its wait.
LinkStoreWriter::~LinkStoreWriter() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LinkStoreWriter::savePairedDevices(std::vector<PairedDeviceRecord> devices) {
    schedule(LinkStore::pairedDevicesFileName,
             [devices = std::move(devices)](const LinkStore& store) { store.savePairedDevices(devices); });
}

void LinkStoreWriter::saveNotifications(std::vector<MirroredNotification> notifications) {
    schedule(LinkStore::notificationsFileName, [notifications = std::move(notifications)](const LinkStore& store) {
        store.saveNotifications(notifications);
    });
}

void LinkStoreWriter::saveClipboardHistory(const std::vector<ClipboardSyncEntry>& entries) {
    auto kept = LinkStore::clipboardEntriesToKeep(entries);
    schedule(LinkStore::clipboardHistoryFileName,
             [kept = std::move(kept)](const LinkStore& store) { store.saveClipboardHistory(kept); });
}

void LinkStoreWriter::saveTransfers(std::vector<LinkFileTransferRecord> transfers) {
    schedule(LinkStore::transfersFileName,
             [transfers = std::move(transfers)](const LinkStore& store) { store.saveTransfers(transfers); });
}

void LinkStoreWriter::schedule(std::string_view fileName, Save save) {
    {
        std::lock_guard lock(mutex_);
        // The lookup takes a string_view directly because the map uses the transparent
        // std::less<>.
        const auto existing = waiting_.find(fileName);
        if (existing != waiting_.end())
            existing->second = std::move(save);
        else
            waiting_.emplace(std::string(fileName), std::move(save));
    }
    changed_.notify_all();
}

std::map<std::string, LinkStoreWriter::Save, std::less<>>::iterator LinkStoreWriter::dueLocked(
    std::chrono::steady_clock::time_point now) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const auto last = lastWrite_.find(it->first);
        // A file is due when it was never written or the interval has passed: with 1000 ms, a file
        // written at t=0 is due again from t=1000.
        if (last == lastWrite_.end() || now - last->second >= interval_) return it;
    }
    return waiting_.end();
}

void LinkStoreWriter::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = clock_();
        const auto due = writing_ ? waiting_.end() : dueLocked(now);
        if (due != waiting_.end()) {
            const Save save = std::move(due->second);
            // The write is stamped with its start time, before it runs, so a save asked for during
            // this write waits a full interval.
            lastWrite_[due->first] = now;
            waiting_.erase(due);
            writing_ = true;
            lock.unlock();
            save(store_);
            lock.lock();
            writing_ = false;
            changed_.notify_all();
            continue;
        }
        if (waiting_.empty() || writing_) {
            changed_.wait(lock);
            continue;
        }
        // The earliest time a waiting file may be written again.
        auto next = now + interval_;
        // With an interval of 1 s, a file written at 10.0 s and a current time of 10.3 s give next
        // = 11.0 s, a wait of 0.7 s.
        for (const auto& [name, save] : waiting_) next = std::min(next, lastWrite_[name] + interval_);
        changed_.wait_for(lock, next - now);
    }
}

void LinkStoreWriter::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !writing_; });
    auto saves = std::exchange(waiting_, {});
    if (saves.empty()) return;
    writing_ = true;
    const auto now = clock_();
    for (const auto& [name, save] : saves) lastWrite_[name] = now;
    lock.unlock();
    for (const auto& [name, save] : saves) save(store_);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
}

void LinkStoreWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !writing_ && dueLocked(clock_()) == waiting_.end(); });
}

void LinkStoreWriter::wake() {
    // Taken first, so that the thread is either before its look at the clock or waiting.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

}  // namespace corvane
