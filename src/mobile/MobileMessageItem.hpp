#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "kit/foundation/IsoDate.hpp"
#include "mobile/MobileMessageSource.hpp"

namespace corvane {

// One text message. Its identity is `id`: "android-sms-", "ios-sms-" or "ios-wa-" + the row id.
struct MobileMessageItem {
    std::string id;
    MobileMessageSource source = MobileMessageSource::androidSMS;
    std::string threadKey;
    std::string senderLabel;  // "Me" for own messages on iOS; the address, handle or partner otherwise
    bool isFromMe = false;
    std::string body;
    TimePoint timestamp;
    bool hasAttachment = false;

    MobileMessageItem(std::string id, MobileMessageSource source, std::string threadKey, std::string senderLabel,
                      bool isFromMe, std::string body, TimePoint timestamp, bool hasAttachment);

    // An object keyed by the field names; the timestamp as an ISO 8601 text in whole seconds.
    nlohmann::json toJSON() const;
    static std::optional<MobileMessageItem> fromJSON(const nlohmann::json& value);

    friend bool operator==(const MobileMessageItem&, const MobileMessageItem&) = default;
};

}  // namespace corvane
