/*
 * Tracks one batch of adb transfers across threads. The worker calls begin() for each file and
 * hands outputHandler() to the adb process, reader threads feed adb's output in, and the UI thread
 * calls take(). All shared state is touched only under lock_. notify_ fires once for a stretch of
 * news, and again only after take() clears announced_.
 */
#include "app/LinkTransferRun.hpp"

namespace corvane {

LinkTransferRun::LinkTransferRun(TransferDirection kind, int count, Notify notify) : notify_(std::move(notify)) {
    progress_.kind = kind;
    progress_.count = count;
}

std::shared_ptr<QuorProcessCancellation> LinkTransferRun::begin(int position, std::string fileName,
                                                                std::optional<std::int64_t> totalBytes) {
    std::lock_guard guard(lock_);
    // A null token tells the worker to stop the batch before this file starts.
    if (cancelled_) return nullptr;
    token_ = std::make_shared<QuorProcessCancellation>();
    const auto kind = progress_.kind;
    // Keeps kind and count, and clears percent, bytes and speed; the reader and clock also
    // restart, so the figures concern this file only.
    progress_ = LinkTransferProgress{kind, std::move(fileName), position, progress_.count, std::nullopt, totalBytes,
                                     std::nullopt, std::nullopt};
    reader_ = QuorProgressText();
    started_ = std::chrono::steady_clock::now();
    announce();
    return token_;
}

void LinkTransferRun::feed(std::string_view chunk) {
    std::lock_guard guard(lock_);
    const auto percent = reader_.feed(chunk);
    // Output without a percent, or with the same percent as last time, changes nothing and
    // announces nothing.
    if (!percent || percent == progress_.percent) return;
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const auto figures = QuorProgressText::figuresAt(*percent, progress_.totalBytes, elapsed);
    progress_.percent = percent;
    progress_.bytes = figures.bytes;
    progress_.bytesPerSecond = figures.bytesPerSecond;
    announce();
}

void LinkTransferRun::announce() {
    // Runs with lock_ held, so notify_ must not call back into this run on the same thread, or the
    // non-recursive mutex deadlocks.
    if (announced_) return;
    announced_ = true;
    notify_();
}

std::function<void(std::string_view)> LinkTransferRun::outputHandler() {
    // Captures this, so the run must outlive every process that calls the handler.
    return [this](std::string_view chunk) { feed(chunk); };
}

void LinkTransferRun::cancel() {
    std::shared_ptr<QuorProcessCancellation> token;
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        token = token_;
    }
    // The token is cancelled after the lock is released, so its cancel never runs while lock_ is
    // held.
    if (token) token->cancel();
}

bool LinkTransferRun::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

LinkTransferProgress LinkTransferRun::take() {
    std::lock_guard guard(lock_);
    announced_ = false;
    return progress_;
}

}  // namespace corvane
