#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace corvane {

// Thrown when the system cannot supply cryptographic randomness.
class RandomUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills `buffer` from getrandom(2), retrying interrupted and short reads.
// Never falls back to a weaker generator: throws RandomUnavailableError.
void fillSecureRandom(void* buffer, std::size_t size);

}  // namespace corvane
