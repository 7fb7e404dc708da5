#pragma once

// Pure decoding of the rows read from a backup's databases: dates, file ids
// and the grouping of messages into threads. Any values are accepted; nothing
// here throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/IsoDate.hpp"
#include "mobile/MobileMessageThread.hpp"

namespace corvane {

class iOSBackupRows {
public:
    // One message row, as the Messages or WhatsApp statement yields it.
    struct MessageRow {
        std::int64_t rowID = 0;
        std::string sender;  // handle (Messages) or partner name (WhatsApp)
        bool isFromMe = false;
        std::string text;
        TimePoint date;
        std::string chatKey;
        friend bool operator==(const MessageRow&, const MessageRow&) = default;
    };

    // 2001-01-01 00:00:00 UTC, where the phone's databases count their dates from.
    static TimePoint referenceDate();
    // An sms.db date: nanoseconds when above 10^12, otherwise seconds. Values
    // beyond the range a TimePoint holds are clamped to its ends.
    static TimePoint messagesDate(std::int64_t raw);
    // A WhatsApp date: real seconds; not-a-number reads as 0, the rest is clamped like above.
    static TimePoint whatsAppDate(double seconds);

    // A Manifest.db fileID that may name a file: exactly 40 lower-case hex
    // digits, so no crafted id can lead outside the backup folder.
    static bool isFileID(std::string_view fileID);

    // Threads keyed "ios-sms-" + chat key, titled by the key; newest thread first.
    static std::vector<MobileMessageThread> messagesThreads(std::vector<MessageRow> rows);
    // Threads keyed "ios-wa-" + chat key, titled by the first partner who wrote
    // (the key when only the owner did); newest thread first.
    static std::vector<MobileMessageThread> whatsAppThreads(std::vector<MessageRow> rows);
};

}  // namespace corvane
