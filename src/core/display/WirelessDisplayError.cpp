#include "core/display/WirelessDisplayError.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

WirelessDisplayError WirelessDisplayError::captureStartFailed(std::string message) {
    return WirelessDisplayError(Kind::captureStartFailed, std::move(message));
}

WirelessDisplayError WirelessDisplayError::permissionDenied() { return WirelessDisplayError(Kind::permissionDenied, {}); }

WirelessDisplayError WirelessDisplayError::noDisplayAvailable() { return WirelessDisplayError(Kind::noDisplayAvailable, {}); }

std::string WirelessDisplayError::errorDescription(QuorLanguage language) const {
    switch (kind_) {
        case Kind::captureStartFailed:
            return quorText(message_, message_, language);
        case Kind::permissionDenied:
            // On X11, reaching the display server is what grants screen capture.
            return quorText("Screen capture needs access to an X11 display (DISPLAY is not set or not reachable).",
                            "Ekran yakalama bir X11 ekranına erişim gerektirir (DISPLAY ayarlı değil veya erişilemiyor).",
                            language);
        case Kind::noDisplayAvailable:
            return quorText("No captureable display was found.", "Yakalanabilir bir ekran bulunamadı.", language);
    }
    return {};
}

}  // namespace corvane
