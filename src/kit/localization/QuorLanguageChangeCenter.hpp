#pragma once

// The in-process announcement of a UI language change
// ("com.halvenor.languageDidChange", carrying the new language).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

class QuorLanguageChangeCenter {
public:
    static constexpr std::string_view notificationName = "com.halvenor.languageDidChange";
    using Observer = std::function<void(QuorLanguage)>;
    using Token = std::uint64_t;

    static QuorLanguageChangeCenter& shared();

    Token addObserver(Observer observer);
    // Once this returns, the observer is not running and will not be called
    // again (it may be removed from inside its own call).
    void removeObserver(Token token);
    // Calls every observer on the posting thread, in the order they were added.
    void post(QuorLanguage language);

private:
    struct Entry {
        Token token;
        Observer observer;
    };
    std::mutex mutex_;
    // Held while observers run, so removal waits for a call in progress on
    // another thread; recursive because an observer may add, remove or post.
    std::recursive_mutex dispatchMutex_;
    std::vector<Entry> entries_;
    Token nextToken_ = 1;
};

}  // namespace corvane
