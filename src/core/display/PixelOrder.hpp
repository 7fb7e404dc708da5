#pragma once

namespace corvane {

// The order of a 32-bit pixel's bytes in memory, as compositors hand frames out
// (named as SPA video formats; X servers give bgrx). The fourth byte is ignored.
enum class PixelOrder { bgrx, rgbx, xrgb, xbgr };

}  // namespace corvane
