// Feeds arbitrary bytes to the LZFSE decoder: it must fail cleanly or decode,
// never read or write outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/localization/LzfseDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A small cap keeps forged sizes from costing the fuzzer its memory budget.
    const auto decoded = corvane::lzfse::decode(input, 16u << 20);
    if (decoded && decoded->size() > (16u << 20)) __builtin_trap();
    return 0;
}
