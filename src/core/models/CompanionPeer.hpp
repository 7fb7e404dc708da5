#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "core/models/HashCombine.hpp"
#include "kit/foundation/IsoDate.hpp"

namespace corvane {

// A phone talking to the companion server, as seen on its latest protected request.
// Its identity is `id`: the lower-cased device name, "@", the remote address.
struct CompanionPeer {
    std::string id;
    std::string name;
    std::string platform;
    std::string remoteAddress;
    TimePoint lastSeen;

    CompanionPeer(std::string id, std::string name, std::string platform, std::string remoteAddress, TimePoint lastSeen);

    nlohmann::json toJSON() const;
    static std::optional<CompanionPeer> fromJSON(const nlohmann::json& value);

    friend bool operator==(const CompanionPeer&, const CompanionPeer&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::CompanionPeer> {
    std::size_t operator()(const corvane::CompanionPeer& p) const noexcept {
        return corvane::hashValues(p.id, p.name, p.platform, p.remoteAddress, p.lastSeen);
    }
};
