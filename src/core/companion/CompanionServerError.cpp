/*
 * Builds the user-facing text for a failed start in the requested language, naming the port and,
 * for a listener failure, the underlying reason.
 */
#include "core/companion/CompanionServerError.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

std::string CompanionServerError::errorDescription(QuorLanguage language) const {
    const std::string port = std::to_string(port_);
    switch (kind_) {
    case Kind::addressInUse:
        return quorText("Port " + port + " is already in use.", port + " numaralı port zaten kullanımda.", language);
    case Kind::listenerFailed:
        return quorText("The companion server could not listen on port " + port + ": " + reason_,
                        "Eşlik sunucusu " + port + " numaralı portu dinleyemedi: " + reason_, language);
    }
    // Reached only for a Kind value outside the enumerators.
    return reason_;
}

}  // namespace corvane
