#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/PairingSecrets.hpp"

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

// The pairing secrets live in the kit, so that what stores settings need not link the server;
// the studio still reaches them through these helpers.
using PairingSecrets::generateSessionToken;
using PairingSecrets::generateSixDigitPIN;
// Compares SHA-256 digests of both texts: time independent of lengths and first difference.
bool constantTimeEquals(std::string_view a, std::string_view b);

// One IPv4 address of an interface that is up and not a loopback.
struct InterfaceAddress {
    std::string interfaceName;
    std::string address;  // dotted quad
};

// LAN IPv4 addresses, wired and Wi-Fi interfaces ("en*", "eth*", "wl*") first; never empty.
std::vector<std::string> localIPv4Addresses();
// The ordering rule behind localIPv4Addresses: link-local addresses dropped, wired and Wi-Fi
// interfaces first, each group by interface name, repeats dropped, ["127.0.0.1"] when empty.
std::vector<std::string> orderLANAddresses(std::vector<InterfaceAddress> candidates);
std::string primaryLANIPv4();

// QR code (error correction M) with a quiet zone of four modules, scaled by the largest whole
// factor that keeps it within `size` pixels per side (at least 1); nothing on failure.
std::optional<QRCodeImage> generateQRCodeImage(std::string_view text, int size);
// The QR code drawn with Unicode half blocks for a terminal, quiet zone included. Light modules
// are drawn as ink, as suits the usual light-on-dark terminal; one text line per two module rows.
// Empty when the text cannot be encoded.
std::string qrCodeTerminalText(std::string_view text);

// A file name that stays inside its folder; never empty.
std::string sanitizeIncomingFileName(std::string_view name);
// `directory`/`fileName`, or the first free "base (n).ext" variant.
std::filesystem::path uniqueSaveURL(const std::filesystem::path& directory, std::string_view fileName);

}  // namespace LinkNetworkHelpers
}  // namespace corvane
