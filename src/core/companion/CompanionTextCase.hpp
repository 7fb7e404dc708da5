#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Unicode (ICU root) case mapping with a shortcut for pure ASCII text, which
// is what almost every request line, header name and user agent is.
std::string lowerCased(std::string_view text);
bool isAscii(std::string_view text);
std::string upperCased(std::string_view text);

}  // namespace corvane
