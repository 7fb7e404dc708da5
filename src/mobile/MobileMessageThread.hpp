#pragma once

#include <string>
#include <vector>

#include "kit/foundation/IsoDate.hpp"
#include "mobile/MobileMessageItem.hpp"

namespace corvane {

// One conversation, its messages oldest first. Every reader builds its threads
// through the constructor, which orders the messages and derives the rest.
struct MobileMessageThread {
    std::string id;
    MobileMessageSource source = MobileMessageSource::androidSMS;
    std::string title;
    int messageCount = 0;
    TimePoint lastTimestamp;  // the earliest representable time when there are no messages
    std::string previewText;  // the last message's body
    std::vector<MobileMessageItem> messages;

    // Sorts the messages by time, stably, so messages of equal time keep their given order.
    MobileMessageThread(std::string id, MobileMessageSource source, std::string title,
                        std::vector<MobileMessageItem> messages);

    friend bool operator==(const MobileMessageThread&, const MobileMessageThread&) = default;
};

}  // namespace corvane
