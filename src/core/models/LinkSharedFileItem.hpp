#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/HashCombine.hpp"
#include "kit/foundation/IsoDate.hpp"

namespace corvane {

// A desktop file offered to phones for download. Its identity is `id`
// (12 lower-case hex digits under which phones request the file).
struct LinkSharedFileItem {
    std::string id;
    std::string fileName;
    std::string filePath;
    std::int64_t sizeBytes = 0;
    std::string sha256Hex;  // empty when the file could not be read for hashing
    TimePoint addedAt;

    LinkSharedFileItem(std::string id, std::string fileName, std::string filePath, std::int64_t sizeBytes,
                       std::string sha256Hex, TimePoint addedAt);

    nlohmann::json toJSON() const;
    static std::optional<LinkSharedFileItem> fromJSON(const nlohmann::json& value);

    friend bool operator==(const LinkSharedFileItem&, const LinkSharedFileItem&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::LinkSharedFileItem> {
    std::size_t operator()(const corvane::LinkSharedFileItem& f) const noexcept {
        return corvane::hashValues(f.id, f.fileName, f.filePath, f.sizeBytes, f.sha256Hex, f.addedAt);
    }
};
