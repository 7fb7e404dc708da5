/*
 * Describes one capturable display as a plain aggregate with defaulted equality and a std::hash
 * over all five fields, so entries equal under == also hash alike; its JSON form is written and
 * read in the matching source.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/HashCombine.hpp"

namespace corvane {

// One display that can be captured. Its identity is `id`.
struct DisplayTargetInfo {
    // The zero defaults let the aggregate be brace-built field by field, as fromJSON does.
    std::uint32_t id = 0;
    int width = 0;
    int height = 0;
    std::string title;
    bool isMain = false;

    nlohmann::json toJSON() const;
    static std::optional<DisplayTargetInfo> fromJSON(const nlohmann::json& value);

    friend bool operator==(const DisplayTargetInfo&, const DisplayTargetInfo&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::DisplayTargetInfo> {
    std::size_t operator()(const corvane::DisplayTargetInfo& d) const noexcept {
        return corvane::hashValues(d.id, d.width, d.height, d.title, d.isMain);
    }
};
