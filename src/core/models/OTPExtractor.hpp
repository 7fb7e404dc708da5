#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Picks the most likely one-time code (login, payment) out of a notification's text,
// in English or Turkish. Years, prices and stray numbers in long texts that say
// nothing about codes are not taken. Pure and safe to call from any thread.
namespace OTPExtractor {

// The code (4 to 8 digits), or nothing. `text` is UTF-8; invalid bytes count as U+FFFD.
std::optional<std::string> extract(std::string_view text);

}  // namespace OTPExtractor
}  // namespace corvane
