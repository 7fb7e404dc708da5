// Suite command envelopes from arbitrary bytes: whatever decodes encodes to a
// text that decodes to the same envelope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/suite/QuorSuiteCommandEnvelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto envelope = corvane::QuorSuiteCommandEnvelope::decode(input);
    if (!envelope) return 0;
    const auto again = corvane::QuorSuiteCommandEnvelope::decode(envelope->encode());
    if (!again || !(*again == *envelope)) std::abort();
    return 0;
}
