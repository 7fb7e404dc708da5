// Live tiles from arbitrary bytes: a decoded tile has its progress within 0 ... 1
// and survives its own encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/suite/QuorLiveActivityTile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto tile = corvane::QuorLiveActivityTile::decode(input);
    if (!tile) return 0;
    if (tile->progress && !(*tile->progress >= 0.0 && *tile->progress <= 1.0)) std::abort();
    const auto again = corvane::QuorLiveActivityTile::decode(tile->encode());
    if (!again || !(*again == *tile)) std::abort();
    return 0;
}
