/*
 * Builds display errors through one factory per kind and turns each kind into user-facing text.
 * Each factory stores the kind and an optional message, which is empty for the kinds that take
 * none. errorDescription picks a fixed English and Turkish pair for the kind and passes it with
 * the language to quorText. For the portal, ScreenCast and PipeWire kinds, withDetail appends the
 * stored detail. captureStartFailed instead passes its message as both texts.
 */
#include "core/display/WirelessDisplayError.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

// The message is the whole description, not a detail, so errorDescription shows it alone.
WirelessDisplayError WirelessDisplayError::captureStartFailed(std::string message) {
    return WirelessDisplayError(Kind::captureStartFailed, std::move(message));
}

// No message is stored, so withDetail has nothing to add for this kind.
WirelessDisplayError WirelessDisplayError::permissionDenied() { return WirelessDisplayError(Kind::permissionDenied, {}); }

WirelessDisplayError WirelessDisplayError::noDisplayAvailable() { return WirelessDisplayError(Kind::noDisplayAvailable, {}); }

WirelessDisplayError WirelessDisplayError::portalUnavailable(std::string detail) {
    return WirelessDisplayError(Kind::portalUnavailable, std::move(detail));
}

WirelessDisplayError WirelessDisplayError::screenCastUnsupported(std::string detail) {
    return WirelessDisplayError(Kind::screenCastUnsupported, std::move(detail));
}

WirelessDisplayError WirelessDisplayError::sharingCancelled() { return WirelessDisplayError(Kind::sharingCancelled, {}); }

WirelessDisplayError WirelessDisplayError::pipeWireUnreachable(std::string detail) {
    return WirelessDisplayError(Kind::pipeWireUnreachable, std::move(detail));
}

WirelessDisplayError WirelessDisplayError::sharingStopped() { return WirelessDisplayError(Kind::sharingStopped, {}); }

std::string WirelessDisplayError::errorDescription(QuorLanguage language) const {
    // Appends the stored detail in parentheses only when there is one: an empty detail gives
    // "…session bus.", while "no reply" gives "…session bus. (no reply)".
    const auto withDetail = [&](std::string text) { return message_.empty() ? text : text + " (" + message_ + ")"; };
    switch (kind_) {
        case Kind::captureStartFailed:
            // The same string goes in as both texts, so the caller's message appears unchanged
            // whatever the language.
            return quorText(message_, message_, language);
        case Kind::permissionDenied:
            // On X11, reaching the display server is what grants screen capture.
            return quorText("Screen capture needs access to an X11 display (DISPLAY is not set or not reachable).",
                            "Ekran yakalama bir X11 ekranına erişim gerektirir (DISPLAY ayarlı değil veya erişilemiyor).",
                            language);
        case Kind::noDisplayAvailable:
            return quorText("No captureable display was found.", "Yakalanabilir bir ekran bulunamadı.", language);
        case Kind::portalUnavailable:
            // The detail is appended after quorText chose the language, so the bus's own words are
            // never translated.
            return withDetail(quorText(
                "Screen capture on Wayland goes through the desktop portal (xdg-desktop-portal with a "
                "backend for this desktop), which is not running on the session bus.",
                "Wayland'de ekran yakalama masaüstü portalı (bu masaüstü için bir arka ucu olan "
                "xdg-desktop-portal) üzerinden yapılır, ancak portal oturum veri yolunda çalışmıyor.",
                language));
        case Kind::screenCastUnsupported:
            return withDetail(quorText(
                "The desktop portal on this PC offers no screen sharing (ScreenCast); install a newer "
                "xdg-desktop-portal backend for this desktop.",
                "Bu PC'deki masaüstü portalı ekran paylaşımı (ScreenCast) sunmuyor; bu masaüstü için daha yeni bir "
                "xdg-desktop-portal arka ucu kurun.",
                language));
        case Kind::sharingCancelled:
            return quorText("Screen sharing was cancelled in the desktop's sharing dialog.",
                            "Ekran paylaşımı masaüstünün paylaşım penceresinde iptal edildi.", language);
        // PipeWire's detail, if any, follows the translated sentence, as with the portal kinds.
        case Kind::pipeWireUnreachable:
            return withDetail(quorText("The screen could not be received: PipeWire is not reachable.",
                                       "Ekran alınamadı: PipeWire'a ulaşılamıyor.", language));
        case Kind::sharingStopped:
            return quorText("Screen sharing was stopped from the desktop.", "Ekran paylaşımı masaüstünden durduruldu.",
                            language);
    }
    // Every enumerator returns inside the switch, so this is reached only for a value outside
    // Kind.
    return {};
}

}  // namespace corvane
