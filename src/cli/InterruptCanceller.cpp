/*
 * A watcher thread waits on the stop signals; on a signal it marks the run interrupted and cancels
 * the token.
 */
#include "cli/InterruptCanceller.hpp"

namespace corvane::cli {

// signals_ and interrupted_ are declared before watcher_, so both exist before the thread starts.
InterruptCanceller::InterruptCanceller(std::shared_ptr<QuorProcessCancellation> token)
    : watcher_([this, token = std::move(token)] {
          if (signals_.wait()) {
              interrupted_ = true;
              token->cancel();
          }
      }) {}

// Waking first lets a wait that saw no signal return, so join cannot block forever.
InterruptCanceller::~InterruptCanceller() {
    signals_.wake();
    watcher_.join();
}

}  // namespace corvane::cli
