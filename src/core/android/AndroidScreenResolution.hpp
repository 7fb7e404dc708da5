#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvane {

// Screen size from `wm size`: the physical size and an override when one is set.
struct AndroidScreenResolution {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<std::int64_t> overrideWidth;
    std::optional<std::int64_t> overrideHeight;

    // Each falls back to the physical value on its own.
    std::int64_t effectiveWidth() const { return overrideWidth.value_or(width); }
    std::int64_t effectiveHeight() const { return overrideHeight.value_or(height); }
    // "1080×2400" (U+00D7, no blanks) of the effective size.
    std::string displayString() const;

    friend bool operator==(const AndroidScreenResolution&, const AndroidScreenResolution&) = default;
};

void to_json(nlohmann::json& json, const AndroidScreenResolution& resolution);
void from_json(const nlohmann::json& json, AndroidScreenResolution& resolution);

}  // namespace corvane

template <>
struct std::hash<corvane::AndroidScreenResolution> {
    std::size_t operator()(const corvane::AndroidScreenResolution& resolution) const noexcept;
};
