#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

// The kind of a recorded file transfer; its JSON form is the raw value.
enum class TransferDirection { phoneToMac, macToPhone, adbPush, adbPull, apkInstall };

inline constexpr std::array<TransferDirection, 5> allTransferDirections = {
    TransferDirection::phoneToMac, TransferDirection::macToPhone, TransferDirection::adbPush,
    TransferDirection::adbPull, TransferDirection::apkInstall};

std::string_view rawValue(TransferDirection direction);
// Exact match of the raw value, or nothing.
std::optional<TransferDirection> transferDirectionFromRawValue(std::string_view raw);

}  // namespace corvane
