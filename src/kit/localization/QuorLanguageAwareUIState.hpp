#pragma once

// A counter that views read to re-render after a UI language change.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "kit/localization/QuorLanguageChangeCenter.hpp"

namespace corvane {

class QuorLanguageAwareUIState {
public:
    // Schedules work on the user-interface thread (a Qt view passes a
    // queued invocation); without one, updates run on the posting thread.
    using Dispatcher = std::function<void(std::function<void()>)>;

    // Subscribes at once; `onChange` runs after each increment, where the counter changed.
    explicit QuorLanguageAwareUIState(Dispatcher dispatcher = {}, std::function<void()> onChange = {});
    ~QuorLanguageAwareUIState();
    QuorLanguageAwareUIState(const QuorLanguageAwareUIState&) = delete;
    QuorLanguageAwareUIState& operator=(const QuorLanguageAwareUIState&) = delete;

    std::uint64_t languageRevision() const;

private:
    struct Shared {
        std::atomic<std::uint64_t> revision{0};
        std::atomic<bool> alive{true};
        std::function<void()> onChange;
    };
    // Shared with updates still queued on the UI thread after destruction.
    std::shared_ptr<Shared> shared_;
    QuorLanguageChangeCenter::Token token_;
};

}  // namespace corvane
