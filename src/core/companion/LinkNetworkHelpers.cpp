/*
 * Networking and display helpers for pairing. localIPv4Addresses reads the interface list with
 * getifaddrs and passes each up, non-loopback IPv4 address through orderLANAddresses, which
 * filters, ranks and removes duplicates. encodeQR turns text into a module grid with a quiet zone.
 * generateQRCodeImage scales that grid to pixels, and qrCodeTerminalText draws it with half-block
 * characters. constantTimeEquals compares fixed-size SHA-256 digests, and the file-name helpers
 * forward to the kit.
 */
#include "core/companion/LinkNetworkHelpers.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <qrencode.h>
#include <sys/socket.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "kit/foundation/FileNames.hpp"

namespace corvane::LinkNetworkHelpers {

namespace {

// The border is four light modules on each side, so a 21-module symbol becomes a 29-module image.
constexpr int qrQuietZoneModules = 4;
// Returned when no usable address is found or the interface list cannot be read.
constexpr const char* fallbackAddress = "127.0.0.1";

using Digest = std::array<unsigned char, 32>;

Digest sha256(std::string_view bytes) {
    Digest digest{};
    unsigned int length = 0;
    // A failed digest throws instead of returning, so constantTimeEquals never compares partial or
    // zeroed digests.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        // Only a broken OpenSSL installation gets here; no digest can be trusted then.
        throw std::runtime_error("SHA-256 is unavailable");
    }
    return digest;
}

bool isWiredOrWiFiInterface(std::string_view name) {
    // This is a prefix test only: "enp3s0", "eth0" and "wlan0" rank first, while names such as
    // "docker0" or "tun0" sort after them.
    return name.starts_with("en") || name.starts_with("eth") || name.starts_with("wl");
}

// The symbol with the quiet zone around it, one pixel per module.
std::optional<QRCodeImage> encodeQR(std::string_view text) {
    // QRcode_encodeData takes an int length, so longer texts are refused rather than truncated by
    // the cast.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    // 8-bit mode over the UTF-8 bytes; version 0 lets the encoder pick the smallest that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    // A null code means the encoder failed, for example because the text is too long for any
    // symbol version.
    if (!code || code->width <= 0) return std::nullopt;
    QRCodeImage modules;
    const int symbol = code->width;
    modules.size = symbol + 2 * qrQuietZoneModules;
    modules.dark.assign(static_cast<std::size_t>(modules.size) * modules.size, false);
    for (int y = 0; y < symbol; ++y) {
        for (int x = 0; x < symbol; ++x) {
            // In libqrencode's module bytes the low bit marks a dark module; the other bits carry
            // other flags and are masked off.
            const bool dark = (code->data[static_cast<std::size_t>(y) * symbol + x] & 1) != 0;
            modules.dark[static_cast<std::size_t>(y + qrQuietZoneModules) * modules.size + x +
                         qrQuietZoneModules] = dark;
        }
    }
    return modules;
}

}  // namespace

// Hashing first makes both sides 32 bytes. OR-ing the XORs runs the full loop with no early exit
// at the first difference.
bool constantTimeEquals(std::string_view a, std::string_view b) {
    const Digest da = sha256(a);
    const Digest db = sha256(b);
    unsigned char accumulated = 0;
    for (std::size_t i = 0; i < da.size(); ++i) accumulated |= static_cast<unsigned char>(da[i] ^ db[i]);
    return accumulated == 0;
}

std::vector<std::string> orderLANAddresses(std::vector<InterfaceAddress> candidates) {
    // Link-local 169.254.x.x addresses are dropped before ranking.
    std::erase_if(candidates, [](const InterfaceAddress& c) { return c.address.starts_with("169.254."); });
    // stable_sort keeps the kernel's order among addresses on the same interface. Otherwise
    // interfaces are ordered by group first, then by name.
    std::stable_sort(candidates.begin(), candidates.end(), [](const InterfaceAddress& a, const InterfaceAddress& b) {
        const bool aFirst = isWiredOrWiFiInterface(a.interfaceName);
        const bool bFirst = isWiredOrWiFiInterface(b.interfaceName);
        if (aFirst != bFirst) return aFirst;
        return a.interfaceName < b.interfaceName;
    });
    std::vector<std::string> addresses;
    std::unordered_set<std::string> seen;
    for (auto& candidate : candidates) {
        // The first occurrence of an address wins, so it keeps its highest-ranked position.
        if (seen.insert(candidate.address).second) addresses.push_back(std::move(candidate.address));
    }
    if (addresses.empty()) addresses.emplace_back(fallbackAddress);
    return addresses;
}

std::vector<std::string> localIPv4Addresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {fallbackAddress};
    // The guard frees the list on every path out of the function.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, &freeifaddrs);

    std::vector<InterfaceAddress> candidates;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if (entry->ifa_addr->sa_family != AF_INET) continue;
        char host[NI_MAXHOST] = {};
        // sizeof(sockaddr_in) matches the AF_INET filter above. NI_NUMERICHOST yields a dotted
        // quad without a DNS lookup.
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
            continue;
        }
        candidates.push_back({entry->ifa_name, host});
    }
    return orderLANAddresses(std::move(candidates));
}

std::string primaryLANIPv4() {
    // front() is valid because orderLANAddresses never returns an empty list.
    return localIPv4Addresses().front();
}

std::optional<QRCodeImage> generateQRCodeImage(std::string_view text, int size) {
    const auto modules = encodeQR(text);
    if (!modules) return std::nullopt;
    // The scale is the whole factor floor(size / modules), at least 1. For size 300 and 29
    // modules, scale is 10 and the image is 290 pixels. A size smaller than the grid still gets
    // scale 1, so the image is larger than requested.
    const int scale = std::max(1, size / std::max(1, modules->size));
    QRCodeImage image;
    image.size = modules->size * scale;
    image.dark.assign(static_cast<std::size_t>(image.size) * image.size, false);
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            // Nearest-neighbour scaling: integer division maps each pixel back to its module.
            image.dark[static_cast<std::size_t>(y) * image.size + x] = modules->isDark(x / scale, y / scale);
        }
    }
    return image;
}

std::string qrCodeTerminalText(std::string_view text) {
    const auto modules = encodeQR(text);
    if (!modules) return {};
    // Each character cell shows two module rows: upper half and lower half.
    const auto ink = [&](int x, int y) { return y < modules->size && !modules->isDark(x, y); };
    std::string out;
    for (int y = 0; y < modules->size; y += 2) {
        for (int x = 0; x < modules->size; ++x) {
            const bool upper = ink(x, y);
            const bool lower = ink(x, y + 1);
            // Full block when both halves have ink, upper half block, lower half block, or a space
            // for none.
            if (upper && lower) {
                out += "\u2588";
            } else if (upper) {
                out += "\u2580";
            } else if (lower) {
                out += "\u2584";
            } else {
                out += ' ';
            }
        }
        out += '\n';
    }
    return out;
}

std::string sanitizeIncomingFileName(std::string_view name) { return filenames::sanitize(name); }

std::filesystem::path uniqueSaveURL(const std::filesystem::path& directory, std::string_view fileName) {
    return filenames::freeLocation(directory, fileName);
}

}  // namespace corvane::LinkNetworkHelpers
