/*
 * Turns message rows read from a backup's databases into threads. groupRows buckets rows by chat
 * key and builds one item per row. The two thread builders then wrap each group as a thread,
 * differing in id prefix, source and title, and sort the threads newest first. Dates stored as
 * seconds or nanoseconds since the 2001 reference date go through fromReferenceSeconds, which
 * clamps them to what a TimePoint can hold.
 */
#include "mobile/iOSBackupRows.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace corvane {
namespace {

using Nanoseconds = std::chrono::nanoseconds;

// Reference date + `seconds`, clamped to a second inside what a TimePoint holds,
// so that a part of a second can still be added.
TimePoint fromReferenceSeconds(long double seconds) {
    using std::chrono::duration_cast;
    // One second short of the maximum, leaving room for the part of a second added afterwards.
    const auto limit = duration_cast<std::chrono::seconds>(TimePoint::duration::max()).count() - 1;
    const long double sinceEpoch = std::clamp(seconds + 978307200.0L, -static_cast<long double>(limit),
                                              static_cast<long double>(limit));
    return TimePoint(duration_cast<TimePoint::duration>(std::chrono::duration<long double>(sinceEpoch)));
}

struct Group {
    std::string key;
    std::vector<MobileMessageItem> items;
    std::optional<std::string> firstPartner;
};

// Groups rows by chat key in the order keys first appear; row order is kept inside each group.
std::vector<Group> groupRows(std::vector<iOSBackupRows::MessageRow>& rows, std::string_view idPrefix,
                             MobileMessageSource source) {
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> indexOfKey;
    for (auto& row : rows) {
        // try_emplace copies the key, so the group takes its key from row.chatKey before the item
        // below moves it away.
        auto [slot, added] = indexOfKey.try_emplace(row.chatKey, groups.size());
        if (added) groups.push_back(Group{row.chatKey, {}, std::nullopt});
        Group& group = groups[slot->second];
        // Read before the sender is moved into the item; the first message not from me names the
        // partner.
        if (!row.isFromMe && !group.firstPartner) group.firstPartner = row.sender;
        group.items.emplace_back(std::string(idPrefix) + std::to_string(row.rowID), source, std::move(row.chatKey),
                                 row.isFromMe ? std::string("Me") : std::move(row.sender), row.isFromMe,
                                 std::move(row.text), row.date, false);
    }
    return groups;
}

void sortNewestFirst(std::vector<MobileMessageThread>& threads) {
    // Stable, so threads with equal last timestamps keep the order in which their keys first
    // appeared.
    std::stable_sort(threads.begin(), threads.end(), [](const MobileMessageThread& a, const MobileMessageThread& b) {
        return a.lastTimestamp > b.lastTimestamp;
    });
}

}  // namespace

TimePoint iOSBackupRows::referenceDate() { return TimePoint(std::chrono::seconds(978307200)); }

TimePoint iOSBackupRows::messagesDate(std::int64_t raw) {
    // Above 10^12 the value is taken as nanoseconds. Example: 700000000123456789 splits into
    // 700000000 seconds and 123456789 nanoseconds, while 700000000 on its own stays seconds.
    if (raw > 1000000000000) {
        // Nanoseconds: whole seconds and the rest apart, so no digit is lost to rounding.
        return fromReferenceSeconds(static_cast<long double>(raw / 1000000000)) +
               std::chrono::duration_cast<TimePoint::duration>(Nanoseconds(raw % 1000000000));
    }
    return fromReferenceSeconds(static_cast<long double>(raw));
}

TimePoint iOSBackupRows::whatsAppDate(double seconds) {
    // NaN compares false with both limits, so clamping would pass it through; it maps to the
    // reference date instead.
    if (std::isnan(seconds)) return referenceDate();
    return fromReferenceSeconds(static_cast<long double>(seconds));
}

bool iOSBackupRows::isFileID(std::string_view fileID) {
    // Exactly 40 lowercase hexadecimal characters; uppercase is refused.
    return fileID.size() == 40 && std::all_of(fileID.begin(), fileID.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::vector<MobileMessageThread> iOSBackupRows::messagesThreads(std::vector<MessageRow> rows) {
    std::vector<MobileMessageThread> threads;
    for (auto& group : groupRows(rows, "ios-sms-", MobileMessageSource::iMessageSMS)) {
        // The title is the chat key itself.
        threads.emplace_back("ios-sms-" + group.key, MobileMessageSource::iMessageSMS, group.key,
                             std::move(group.items));
    }
    sortNewestFirst(threads);
    return threads;
}

std::vector<MobileMessageThread> iOSBackupRows::whatsAppThreads(std::vector<MessageRow> rows) {
    std::vector<MobileMessageThread> threads;
    for (auto& group : groupRows(rows, "ios-wa-", MobileMessageSource::whatsApp)) {
        // Falls back to the chat key when every message in the group is from me.
        std::string title = group.firstPartner.value_or(group.key);
        threads.emplace_back("ios-wa-" + group.key, MobileMessageSource::whatsApp, std::move(title),
                             std::move(group.items));
    }
    sortNewestFirst(threads);
    return threads;
}

}  // namespace corvane
