/*
 * Builds a conversation from its parts. The messages are put in time order first, so the count,
 * the last timestamp and the preview always describe the newest message.
 */
#include "mobile/MobileMessageThread.hpp"

#include <algorithm>

namespace corvane {

MobileMessageThread::MobileMessageThread(std::string id_, MobileMessageSource source_, std::string title_,
                                         std::vector<MobileMessageItem> messages_)
    : id(std::move(id_)), source(source_), title(std::move(title_)), messages(std::move(messages_)) {
    const auto earlier = [](const MobileMessageItem& a, const MobileMessageItem& b) { return a.timestamp < b.timestamp; };
    // The readers' statements mostly hand the rows in time order already: then nothing is moved.
    if (!std::is_sorted(messages.begin(), messages.end(), earlier))
        std::stable_sort(messages.begin(), messages.end(), earlier);
    messageCount = static_cast<int>(messages.size());
    // An empty thread gets TimePoint::min() and an empty preview. Otherwise both come from the
    // newest message, after sorting.
    lastTimestamp = messages.empty() ? TimePoint::min() : messages.back().timestamp;
    previewText = messages.empty() ? std::string() : messages.back().body;
}

}  // namespace corvane
