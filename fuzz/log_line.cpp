// Log masking and log-line decoding over arbitrary bytes: masking always
// yields valid UTF-8 and is stable, and a decoded line survives re-encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/foundation/Utf8.hpp"
#include "kit/logging/QuorAppLogger.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string masked = corvane::QuorAppLogger::redactSecrets(input);
    if (!corvane::utf8::isValid(masked)) std::abort();

    if (const auto entry = corvane::decodeLogLine(input)) {
        if (corvane::decodeLogLine(corvane::encodeLogLine(*entry)) != entry) std::abort();
    }
    return 0;
}
