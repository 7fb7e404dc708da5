#include "core/companion/display/CompanionDisplayStream.hpp"

namespace corvane::CompanionDisplayStream {
namespace {

constexpr std::string_view kPartHeadStart = "Content-Type: image/jpeg\r\nContent-Length: ";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// Each part ends with the next boundary line: browsers show a part only once
// the boundary after it has arrived, and a still screen sends no next frame.
constexpr std::string_view kPartEnd = "\r\n--corvaneframe\r\n";

}  // namespace

std::string_view head() {
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: multipart/x-mixed-replace; boundary=corvaneframe\r\n"
           "Cache-Control: no-cache, no-store\r\n"
           "Pragma: no-cache\r\n"
           "Connection: close\r\n"
           "\r\n"
           "--corvaneframe\r\n";
}

std::string framePart(std::span<const std::uint8_t> jpeg) {
    const std::string length = std::to_string(jpeg.size());
    std::string part;
    part.reserve(kPartHeadStart.size() + length.size() + kHeadEnd.size() + jpeg.size() + kPartEnd.size());
    part.append(kPartHeadStart).append(length).append(kHeadEnd);
    part.append(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    part.append(kPartEnd);
    return part;
}

std::string_view imageOf(std::string_view part) {
    const auto start = part.find(kHeadEnd);
    if (start == std::string_view::npos || part.size() < start + kHeadEnd.size() + kPartEnd.size()) return {};
    return part.substr(start + kHeadEnd.size(), part.size() - start - kHeadEnd.size() - kPartEnd.size());
}

}  // namespace corvane::CompanionDisplayStream
