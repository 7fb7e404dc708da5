#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// One display that can be captured. Its identity is `id`.
struct DisplayTargetInfo {
    std::uint32_t id = 0;
    int width = 0;
    int height = 0;
    std::string title;
    bool isMain = false;

    friend bool operator==(const DisplayTargetInfo&, const DisplayTargetInfo&) = default;
};

}  // namespace corvane
