/*
 * Frames complete HTTP/1.1 answers that each announce "Connection: close". head writes the status,
 * type, length, fixed protective fields and any extra fields, in that order. frame appends the
 * body after a head sized to it, frameJSON serialises first, and frameError wraps a message as
 * {"error": message}.
 */
#include "core/companion/CompanionHTTPResponse.hpp"

#include <nlohmann/json.hpp>

namespace corvane::CompanionHTTPResponse {

std::string head(std::string_view status, std::string_view contentType, std::uint64_t contentLength,
                 const std::vector<HeaderField>& extraHeaders) {
    std::string out;
    out.reserve(256);
    out.append("HTTP/1.1 ").append(status).append("\r\n");
    out.append("Content-Type: ").append(contentType).append("\r\n");
    // The length is the body's byte size, so a HEAD answer cut at the blank line still carries it.
    out.append("Content-Length: ").append(std::to_string(contentLength)).append("\r\n");
    out.append("Cache-Control: no-store\r\n"
               "X-Content-Type-Options: nosniff\r\n"
               "Referrer-Policy: no-referrer\r\n"
               "X-Frame-Options: DENY\r\n");
    // Extra fields follow the fixed ones as given, with no check for duplicates.
    for (const auto& [name, value] : extraHeaders) out.append(name).append(": ").append(value).append("\r\n");
    out.append("Connection: close\r\n\r\n");
    return out;
}

std::string frame(std::string_view status, std::string_view contentType, std::string_view body,
                  const std::vector<HeaderField>& extraHeaders) {
    std::string out = head(status, contentType, body.size(), extraHeaders);
    out.append(body);
    return out;
}

std::string frameJSON(std::string_view status, const nlohmann::json& json, const std::vector<HeaderField>& extraHeaders) {
    std::string body;
    // dump throws on strings that are not valid UTF-8; an empty object is sent instead.
    try {
        body = json.dump();
    } catch (const nlohmann::json::exception&) {
        body = "{}";
    }
    return frame(status, "application/json; charset=utf-8", body, extraHeaders);
}

std::string frameError(std::string_view status, std::string_view message, const std::vector<HeaderField>& extraHeaders) {
    return frameJSON(status, nlohmann::json{{"error", message}}, extraHeaders);
}

// A fixed 204 for OPTIONS; it carries no Access-Control-Allow fields, so browsers grant no
// cross-origin access from it.
std::string_view preflight() {
    return "HTTP/1.1 204 No Content\r\n"
           "Vary: Origin\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Content-Length: 0\r\n"
           "Connection: close\r\n"
           "\r\n";
}

}  // namespace corvane::CompanionHTTPResponse
