#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvane::CompanionHTTPResponse {

using HeaderField = std::pair<std::string_view, std::string>;

// One complete answer: status line, the fixed security headers, any extra
// fields, "Connection: close", a blank line and the body. `status` is the
// code with its reason phrase ("200 OK").
std::string frame(std::string_view status, std::string_view contentType, std::string_view body,
                  const std::vector<HeaderField>& extraHeaders = {});

// The head of such an answer alone, for a body of `contentLength` bytes sent after it.
std::string head(std::string_view status, std::string_view contentType, std::uint64_t contentLength,
                 const std::vector<HeaderField>& extraHeaders = {});

// `json` compact as "application/json; charset=utf-8"; "{}" when it cannot be serialized.
std::string frameJSON(std::string_view status, const nlohmann::json& json,
                      const std::vector<HeaderField>& extraHeaders = {});

// {"error": message}.
std::string frameError(std::string_view status, std::string_view message,
                       const std::vector<HeaderField>& extraHeaders = {});

// The answer to any OPTIONS request: no body, no Access-Control header.
std::string_view preflight();

}  // namespace corvane::CompanionHTTPResponse
