#include "core/display/PacingClock.hpp"

#include <condition_variable>
#include <mutex>

namespace corvane {
namespace {

class SteadyPacingClock final : public PacingClock {
public:
    Clock::time_point now() override { return Clock::now(); }
    void sleepUntil(Clock::time_point deadline, const std::function<bool()>& interrupted) override {
        std::unique_lock guard(lock_);
        changed_.wait_until(guard, deadline, interrupted);
    }
    void wake() override {
        // Taken once, so a sleeper between its check and its wait cannot miss the call.
        { std::lock_guard guard(lock_); }
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

}  // namespace

std::shared_ptr<PacingClock> PacingClock::steady() { return std::make_shared<SteadyPacingClock>(); }

}  // namespace corvane
