/*
 * Writes a DisplayTargetInfo as a flat JSON object of its five fields and reads one back, giving
 * nothing when the reader reports any failure.
 */
#include "core/models/DisplayTargetInfo.hpp"

#include "kit/foundation/JSONObjectReader.hpp"

namespace corvane {

nlohmann::json DisplayTargetInfo::toJSON() const {
    return {{"id", id}, {"width", width}, {"height", height}, {"title", title}, {"isMain", isMain}};
}

std::optional<DisplayTargetInfo> DisplayTargetInfo::fromJSON(const nlohmann::json& value) {
    JSONObjectReader r(value);
    // The braces fill the aggregate in declaration order: id, width, height, title, isMain.
    DisplayTargetInfo info{r.integer<std::uint32_t>("id"), r.integer<int>("width"), r.integer<int>("height"),
                           r.text("title"), r.flag("isMain")};
    if (!r.ok()) return std::nullopt;
    return info;
}

}  // namespace corvane
