#pragma once

// Ctrl-C and SIGTERM for the command line, read instead of handled: from
// construction on both are blocked in this process (threads started later
// inherit the mask; tools are started with none blocked) and arrive on a
// descriptor. One mechanism serves every command that waits for them.

namespace corvane::cli {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once SIGINT or SIGTERM has arrived, for a caller's own poll.
    int descriptor() const { return signalFd_; }
    // From any thread: ends a wait() as the end of the awaited work.
    void wake();
    // Until a signal arrives (true, the signal taken) or wake() is called (false).
    bool wait();
    // Until wake() is called, whatever arrives meanwhile.
    void waitForWake();

private:
    int signalFd_ = -1;
    int wakeFd_ = -1;
};

}  // namespace corvane::cli
