#pragma once

#include <string>

#include "kit/localization/LocalizedError.hpp"

namespace corvane {

// Every failure of the Android bridge that is not a launch or file-system error.
class AndroidADBError : public LocalizedError {
public:
    enum class Kind {
        binaryNotFound,
        commandFailed,
        invalidAddress,
        wifiIPNotFound,
        emptyScreenshotData,
        invalidDevicePath,
        invalidLogTag,
    };

    // `name` is "adb" or "scrcpy"; the description tells a Linux user how to install both.
    static AndroidADBError binaryNotFound(std::string name);
    // The tool's own output or a fixed fallback text, shown as it is.
    static AndroidADBError commandFailed(std::string message);
    static AndroidADBError invalidAddress(std::string address);
    static AndroidADBError wifiIPNotFound();
    static AndroidADBError emptyScreenshotData();
    // A phone path or log tag beginning with "-", which adb would take as an option; refused before adb runs.
    static AndroidADBError invalidDevicePath(std::string path);
    static AndroidADBError invalidLogTag(std::string tag);

    Kind kind() const { return kind_; }
    // The tool name, message, address, path or tag; empty for the cases without payload.
    const std::string& payload() const { return payload_; }

    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

    friend bool operator==(const AndroidADBError& a, const AndroidADBError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    AndroidADBError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

}  // namespace corvane
