/*
 * Converts transfer directions to and from their raw names, which are the enumerator names.
 */
#include "core/models/TransferDirection.hpp"

namespace corvane {

std::string_view rawValue(TransferDirection direction) {
    switch (direction) {
        case TransferDirection::phoneToMac: return "phoneToMac";
        case TransferDirection::macToPhone: return "macToPhone";
        case TransferDirection::adbPush: return "adbPush";
        case TransferDirection::adbPull: return "adbPull";
        case TransferDirection::apkInstall: return "apkInstall";
    }
    // Reached only for a value outside the five enumerators, which gets the first raw name.
    return "phoneToMac";
}

std::optional<TransferDirection> transferDirectionFromRawValue(std::string_view raw) {
    for (const auto d : allTransferDirections)
        if (rawValue(d) == raw) return d;
    return std::nullopt;
}

}  // namespace corvane
