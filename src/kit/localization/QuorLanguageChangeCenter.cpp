/*
 * Broadcasts a language change to subscribed callbacks, each identified by a token handed out by
 * addObserver. post snapshots the tokens, then calls each observer that is still registered, while
 * holding the recursive dispatch lock that removeObserver also takes.
 */
#include "kit/localization/QuorLanguageChangeCenter.hpp"

#include <algorithm>

namespace corvane {

QuorLanguageChangeCenter& QuorLanguageChangeCenter::shared() {
    // Never destroyed, so observers that outlive static destruction can still unsubscribe.
    static auto* const center = new QuorLanguageChangeCenter();
    return *center;
}

QuorLanguageChangeCenter::Token QuorLanguageChangeCenter::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    // Tokens start at 1 and only increase, so a removed token is not handed out again.
    const Token token = nextToken_++;
    entries_.push_back({token, std::move(observer)});
    return token;
}

void QuorLanguageChangeCenter::removeObserver(Token token) {
    // Taken before mutex_, in the same order as post, so the two locks cannot deadlock; waiting
    // here is what lets removal block until a call on another thread has finished.
    std::lock_guard dispatch(dispatchMutex_);
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void QuorLanguageChangeCenter::post(QuorLanguage language) {
    std::lock_guard dispatch(dispatchMutex_);
    std::vector<Token> tokens;
    {
        std::lock_guard lock(mutex_);
        // The snapshot fixes who is called in this round: an observer added during the calls is
        // not called until the next post.
        for (const auto& e : entries_) tokens.push_back(e.token);
    }
    for (const Token token : tokens) {
        // Looked up again for each call: an earlier observer may have removed it.
        Observer observer;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(entries_.begin(), entries_.end(), [token](const Entry& e) { return e.token == token; });
            if (it == entries_.end()) continue;
            // A copy is taken so the observer can run without mutex_ held, and can remove itself
            // without destroying the function that is running.
            observer = it->observer;
        }
        observer(language);
    }
}

}  // namespace corvane
