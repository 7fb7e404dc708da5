#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/display/ScreenRect.hpp"
#include "core/models/DisplayTargetInfo.hpp"

namespace corvane {

// A capturable area of the X screen: a RandR monitor, or the whole root window.
struct MonitorGeometry {
    std::string name;
    ScreenRect area;
    bool primary = false;

    friend bool operator==(const MonitorGeometry&, const MonitorGeometry&) = default;
};

namespace displaytargets {

// A number that names the monitor across server restarts (the FNV-1a hash of its
// name), so a stored display choice keeps meaning the same monitor.
std::uint32_t monitorID(std::string_view name);

// "Display 2 (1920×1080)", with " · Main" appended for the main display.
std::string title(int number, int width, int height, bool isMain);

// The display records of `monitors`, numbered from 1 in their order. The main display is
// the primary monitor, or the first one when none is primary.
std::vector<DisplayTargetInfo> fromMonitors(const std::vector<MonitorGeometry>& monitors);

// Index of the display to capture: the one whose id is `selectedID`, else the main one,
// else the first; nothing when the list is empty.
std::optional<std::size_t> choose(const std::vector<DisplayTargetInfo>& displays,
                                  std::optional<std::uint32_t> selectedID);

}  // namespace displaytargets
}  // namespace corvane
