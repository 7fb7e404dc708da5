#include "mobile/MobileMessageThread.hpp"

#include <algorithm>

namespace corvane {

MobileMessageThread::MobileMessageThread(std::string id_, MobileMessageSource source_, std::string title_,
                                         std::vector<MobileMessageItem> messages_)
    : id(std::move(id_)), source(source_), title(std::move(title_)), messages(std::move(messages_)) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MobileMessageItem& a, const MobileMessageItem& b) { return a.timestamp < b.timestamp; });
    messageCount = static_cast<int>(messages.size());
    lastTimestamp = messages.empty() ? TimePoint::min() : messages.back().timestamp;
    previewText = messages.empty() ? std::string() : messages.back().body;
}

}  // namespace corvane
