/*
 * Wraps Linux getrandom(2) in a loop that keeps reading until the whole buffer is filled.
 */
#include "kit/foundation/SecureRandom.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvane {

void fillSecureRandom(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    int failures = 0;
    while (filled < size) {
        // Flags 0 reads the urandom source and blocks until it has been initialised.
        const ssize_t n = getrandom(out + filled, size - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A few retries cover transient failures; anything persistent is fatal for credentials.
        if (++failures > 8) {
            throw RandomUnavailableError(std::string("The system cannot supply secure random bytes: ") +
                                         (n < 0 ? std::strerror(errno) : "no data"));
        }
    }
}

}  // namespace corvane
