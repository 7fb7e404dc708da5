/*
 * Checks the exact bytes CompanionHTTPResponse builds. A framed response has the status line,
 * Content-Type, a byte-counted Content-Length, fixed caching and security headers and Connection:
 * close, followed by the body. Errors and JSON use that layout, and preflight answers OPTIONS with
 * an empty 204.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionHTTPResponse.hpp"

namespace corvane {
namespace {

namespace response = CompanionHTTPResponse;

TEST(CompanionHTTPResponse, FramesHeadAndBodyExactly) {
    // Content-Length is 3 because é takes two bytes in UTF-8, so the length counts bytes, not
    // characters.
    EXPECT_EQ(response::frame("200 OK", "text/plain", "hé"),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/plain\r\n"
              "Content-Length: 3\r\n"
              "Cache-Control: no-store\r\n"
              "X-Content-Type-Options: nosniff\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "X-Frame-Options: DENY\r\n"
              "Connection: close\r\n"
              "\r\n"
              "hé");
}

TEST(CompanionHTTPResponse, ExtraHeadersGoBeforeConnection) {
    // frameError wraps the message in a JSON error object and places extra headers after the fixed
    // ones, just before Connection: close.
    const auto bytes = response::frameError("429 Too Many Requests", "slow down", {{"Retry-After", "42"}});
    EXPECT_NE(bytes.find("\r\nRetry-After: 42\r\nConnection: close\r\n\r\n{\"error\":\"slow down\"}"), std::string::npos)
        << bytes;
}

TEST(CompanionHTTPResponse, JSONIsCompactAndFallsBackToEmptyObject) {
    const auto ok = response::frameJSON("200 OK", nlohmann::json{{"a", 1}, {"b", true}});
    EXPECT_TRUE(ok.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 16\r\n"));
    EXPECT_TRUE(ok.ends_with("\r\n\r\n{\"a\":1,\"b\":true}"));

    // The 0xFF byte cannot be dumped as JSON, so frameJSON sends {} with Content-Length 2 instead
    // of failing.
    const auto broken = response::frameJSON("200 OK", nlohmann::json{{"text", "bad\xFF"}});
    EXPECT_TRUE(broken.ends_with("Content-Length: 2\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                                 "Referrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\nConnection: close\r\n\r\n{}"))
        << broken;
}

TEST(CompanionHTTPResponse, PreflightHasNoBodyAndNoAccessControl) {
    EXPECT_EQ(response::preflight(),
              "HTTP/1.1 204 No Content\r\n"
              "Vary: Origin\r\n"
              "X-Content-Type-Options: nosniff\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "Content-Length: 0\r\n"
              "Connection: close\r\n"
              "\r\n");
}

}  // namespace
}  // namespace corvane
