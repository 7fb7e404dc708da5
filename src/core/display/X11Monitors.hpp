#pragma once

#include <vector>

#include "core/display/DisplayTargets.hpp"
#include "core/display/X11Connection.hpp"

namespace corvane {

// The X server's active RandR monitors in the server's order, clipped to the root
// window; the whole root window as one monitor when RandR 1.5 is missing or lists none.
std::vector<MonitorGeometry> listX11Monitors(X11Connection& connection);

}  // namespace corvane
