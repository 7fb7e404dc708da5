#pragma once

#include <string>

#include "kit/localization/LocalizedError.hpp"

namespace corvane {

// Why the display service could not start streaming.
class WirelessDisplayError : public LocalizedError {
public:
    enum class Kind {
        captureStartFailed,
        permissionDenied,
        noDisplayAvailable,
        // A Wayland session: capture goes through the desktop's ScreenCast portal.
        portalUnavailable,
        screenCastUnsupported,
        sharingCancelled,
        pipeWireUnreachable,
        sharingStopped,
    };

    static WirelessDisplayError captureStartFailed(std::string message);
    static WirelessDisplayError permissionDenied();
    static WirelessDisplayError noDisplayAvailable();
    // `detail`: what the bus or PipeWire said, shown after the text (may be empty).
    static WirelessDisplayError portalUnavailable(std::string detail = {});
    static WirelessDisplayError screenCastUnsupported(std::string detail = {});
    static WirelessDisplayError sharingCancelled();
    static WirelessDisplayError pipeWireUnreachable(std::string detail = {});
    static WirelessDisplayError sharingStopped();

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

    friend bool operator==(const WirelessDisplayError& a, const WirelessDisplayError& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

private:
    WirelessDisplayError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace corvane
