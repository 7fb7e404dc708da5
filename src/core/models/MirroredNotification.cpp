/*
 * Builds, serialises and restores one mirrored notification. A new notification without a code
 * gets one from OTPExtractor, while fromJSON restores the stored code or its absence, so a round
 * trip through toJSON and fromJSON gives back an equal record.
 */
#include "core/models/MirroredNotification.hpp"

#include "core/models/OTPExtractor.hpp"
#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

// Only nullopt starts a search, and any engaged code, even an empty string, is kept. For title
// "Bank" and body "Code 482913" the search runs over "Bank Code 482913".
MirroredNotification::MirroredNotification(Uuid id_, std::string appName_, std::string title_, std::string body_,
                                           std::string senderDevice_, TimePoint receivedAt_,
                                           std::optional<std::string> extractedOTP_, bool isRead_)
    : id(id_),
      appName(std::move(appName_)),
      title(std::move(title_)),
      body(std::move(body_)),
      senderDevice(std::move(senderDevice_)),
      receivedAt(receivedAt_),
      extractedOTP(extractedOTP_ ? std::move(extractedOTP_) : OTPExtractor::extract(title + " " + body)),
      isRead(isRead_) {}

nlohmann::json MirroredNotification::toJSON() const {
    nlohmann::json json = {{"id", id.string()},
                           {"appName", appName},
                           {"title", title},
                           {"body", body},
                           {"senderDevice", senderDevice},
                           {"receivedAt", isodate::format(receivedAt)},
                           {"isRead", isRead}};
    // An absent code leaves the key out rather than writing null.
    if (extractedOTP) json["extractedOTP"] = *extractedOTP;
    return json;
}

std::optional<MirroredNotification> MirroredNotification::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    const auto otp = r.optionalText("extractedOTP");
    // A placeholder code keeps the constructor from searching; the stored value replaces it below.
    MirroredNotification notification(r.uuid("id"), r.text("appName"), r.text("title"), r.text("body"),
                                       r.text("senderDevice"), r.date("receivedAt"), std::string(), r.flag("isRead"));
    // The reader is checked once, after every field has been read; if it reports a failure, no
    // notification is returned.
    if (!r.ok()) return std::nullopt;
    notification.extractedOTP = otp;
    return notification;
}

}  // namespace corvane
