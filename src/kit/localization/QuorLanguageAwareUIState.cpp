/*
 * Counts language changes announced by QuorLanguageChangeCenter and calls onChange after each one.
 * The counter, callback and alive flag live in a shared block the observer captures, so an update
 * queued by the dispatcher still finds valid memory after this object is gone. Without a
 * dispatcher the update runs on the posting thread.
 */
#include "kit/localization/QuorLanguageAwareUIState.hpp"

namespace corvane {

QuorLanguageAwareUIState::QuorLanguageAwareUIState(Dispatcher dispatcher, std::function<void()> onChange)
    : shared_(std::make_shared<Shared>()) {
    shared_->onChange = std::move(onChange);
    token_ = QuorLanguageChangeCenter::shared().addObserver(
        [shared = shared_, dispatcher = std::move(dispatcher)](QuorLanguage) {
            auto update = [shared] {
                if (!shared->alive) return;
                ++shared->revision;
                if (shared->onChange) shared->onChange();
            };
            if (dispatcher) {
                dispatcher(std::move(update));
            } else {
                update();
            }
        });
}

QuorLanguageAwareUIState::~QuorLanguageAwareUIState() {
    // The observer is removed first; clearing alive then turns updates already handed to the
    // dispatcher into no-ops.
    QuorLanguageChangeCenter::shared().removeObserver(token_);
    shared_->alive = false;
}

std::uint64_t QuorLanguageAwareUIState::languageRevision() const { return shared_->revision; }

}  // namespace corvane
