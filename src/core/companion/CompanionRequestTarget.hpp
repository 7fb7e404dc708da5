#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The path and query of a request target, read the way an RFC 3986 URL
// components parser reads "http://localhost" followed by the target.
struct CompanionRequestTarget {
    std::string path;                               // percent-decoded; "" when it decodes to invalid UTF-8
    std::map<std::string, std::string> queryItems;  // names lower-cased; a later item replaces an earlier one

    // Absent when the combined URL is not valid RFC 3986 (bytes outside the
    // allowed sets, a malformed escape, a bad authority).
    static std::optional<CompanionRequestTarget> parse(std::string_view rawTarget);

    friend bool operator==(const CompanionRequestTarget&, const CompanionRequestTarget&) = default;
};

// Replaces every "%HH" escape by its byte; "+" stays "+". Absent when an
// escape is malformed or the decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace corvane
