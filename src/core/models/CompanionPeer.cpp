/*
 * Converts a CompanionPeer to and from a JSON object with one member per field, writing lastSeen
 * as ISO date text through isodate::format.
 */
#include "core/models/CompanionPeer.hpp"

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

CompanionPeer::CompanionPeer(std::string id_, std::string name_, std::string platform_, std::string remoteAddress_,
                             TimePoint lastSeen_)
    : id(std::move(id_)),
      name(std::move(name_)),
      platform(std::move(platform_)),
      remoteAddress(std::move(remoteAddress_)),
      lastSeen(lastSeen_) {}

nlohmann::json CompanionPeer::toJSON() const {
    return {{"id", id},
            {"name", name},
            {"platform", platform},
            {"remoteAddress", remoteAddress},
            {"lastSeen", isodate::format(lastSeen)}};
}

// All five members are read before any check, so the peer is built from whatever the reader hands
// back; it is returned only if r.ok() still holds afterwards, else nothing.
std::optional<CompanionPeer> CompanionPeer::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    CompanionPeer peer(r.text("id"), r.text("name"), r.text("platform"), r.text("remoteAddress"), r.date("lastSeen"));
    if (!r.ok()) return std::nullopt;
    return peer;
}

}  // namespace corvane
