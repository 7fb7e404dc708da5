#include "cli/InterruptCanceller.hpp"

#include <ctime>

namespace corvane::cli {

InterruptCanceller::InterruptCanceller(std::shared_ptr<QuorProcessCancellation> token) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    watcher_ = std::jthread([this, token = std::move(token)](std::stop_token stop) {
        const timespec tick{0, 100'000'000};
        while (!stop.stop_requested()) {
            if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
                interrupted_ = true;
                token->cancel();
                return;
            }
        }
    });
}

}  // namespace corvane::cli
