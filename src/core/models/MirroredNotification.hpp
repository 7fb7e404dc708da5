#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "core/models/HashCombine.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {

// A phone notification mirrored to the desktop. Its identity is `id`.
struct MirroredNotification {
    Uuid id;
    std::string appName;
    std::string title;
    std::string body;
    std::string senderDevice;
    TimePoint receivedAt;
    std::optional<std::string> extractedOTP;
    bool isRead = false;

    // Without `extractedOTP`, the code is looked for in the title, one space and the body;
    // a given code is kept as it is.
    MirroredNotification(Uuid id, std::string appName, std::string title, std::string body, std::string senderDevice,
                         TimePoint receivedAt, std::optional<std::string> extractedOTP = std::nullopt,
                         bool isRead = false);

    nlohmann::json toJSON() const;
    // Stored values are taken as they are: an absent code stays absent.
    static std::optional<MirroredNotification> fromJSON(const nlohmann::json& value);

    friend bool operator==(const MirroredNotification&, const MirroredNotification&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::MirroredNotification> {
    std::size_t operator()(const corvane::MirroredNotification& n) const noexcept {
        return corvane::hashValues(n.id, n.appName, n.title, n.body, n.senderDevice, n.receivedAt, n.extractedOTP,
                                   n.isRead);
    }
};
