#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A QR code as a square bitmap: `size` × `size` modules-scaled pixels, true = dark.
struct QRCodeImage {
    int size = 0;                 // pixels per side
    std::vector<bool> dark;       // row-major, size * size
    bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// Stateless helpers shared by the companion server, the Android bridge and the shell.
// All are safe to call from any thread.
namespace LinkNetworkHelpers {

// Six decimal digits from the secure random source (throws RandomUnavailableError).
std::string generateSixDigitPIN();
// 24 lower-case hex digits from the secure random source (throws RandomUnavailableError).
std::string generateSessionToken();
// Compares SHA-256 digests of both texts: time independent of lengths and first difference.
bool constantTimeEquals(std::string_view a, std::string_view b);
// 64 lower-case hex digits of SHA-256 over the bytes.
std::string sha256Hex(std::string_view bytes);

// LAN IPv4 addresses, wired and Wi-Fi interfaces ("en*", "eth*", "wl*") first; never empty.
std::vector<std::string> localIPv4Addresses();
std::string primaryLANIPv4();

// QR code (error correction M) scaled to at most `size` pixels per side; nothing on failure.
std::optional<QRCodeImage> generateQRCodeImage(std::string_view text, int size);
// The QR code drawn with Unicode half blocks for a terminal, quiet zone included.
std::string qrCodeTerminalText(std::string_view text);

// A file name that stays inside its folder; never empty.
std::string sanitizeIncomingFileName(std::string_view name);
// `directory`/`fileName`, or the first free "base (n).ext" variant.
std::filesystem::path uniqueSaveURL(const std::filesystem::path& directory, std::string_view fileName);

}  // namespace LinkNetworkHelpers
}  // namespace corvane
