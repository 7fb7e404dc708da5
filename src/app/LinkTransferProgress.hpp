#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/TransferDirection.hpp"
#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// Where the adb transfer that runs now stands: one file of a batch (a push of
// several files, a row of APKs, a pull), as the devices tab shows it.
struct LinkTransferProgress {
    TransferDirection kind = TransferDirection::adbPush;
    std::string fileName;
    int position = 1;  // of `count`, from 1
    int count = 1;
    std::optional<int> percent;  // nothing until adb reports one
    // Known when the local file's size is: a push or an install.
    std::optional<std::int64_t> totalBytes;
    std::optional<std::int64_t> bytes;
    std::optional<double> bytesPerSecond;

    // "Sending to the phone", "Installing on the phone", "Copying to this PC".
    std::string title(QuorLanguage language) const;
    // "2 of 5"; empty for a single file.
    std::string positionText(QuorLanguage language) const;
    // "861.2 MB of 2.0 GB · 35.1 MB/s": what is known of it; empty when nothing is.
    std::string figuresText(QuorLanguage language) const;

    friend bool operator==(const LinkTransferProgress&, const LinkTransferProgress&) = default;
};

}  // namespace corvane
