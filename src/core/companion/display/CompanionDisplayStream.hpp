#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The bytes of the wireless display's MJPEG stream as the companion server writes
// them: one multipart answer whose parts replace each other in the browser.
namespace corvane::CompanionDisplayStream {

inline constexpr std::string_view boundary = "corvaneframe";

// The answer head that opens a stream, ending with the first boundary line; frame parts follow it.
std::string_view head();
// One part: the type and length lines, a blank line, the image, CR LF and the
// boundary line that closes it (so the browser shows it without waiting for the next).
std::string framePart(std::span<const std::uint8_t> jpeg);
// The image carried by a part that `framePart` built.
std::string_view imageOf(std::string_view part);

}  // namespace corvane::CompanionDisplayStream
