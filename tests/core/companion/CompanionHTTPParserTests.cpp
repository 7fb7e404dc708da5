/*
 * Unit tests for CompanionHTTPParser and the request type it returns. parse turns a request head
 * into a CompanionHTTPRequest, route maps its method and path to a CompanionRoute, and
 * isAuthorized combines that route with the configured PIN and token. The helpers parsed and
 * withHeaders build heads from text or from a header map, and parsed fails the test when parse
 * rejects the head. The cases fix header normalisation, Content-Length and body framing, the route
 * table with its method-not-allowed answers, where tokens, PINs and device identity are read from,
 * and which routes skip authentication.
 */
#include <gtest/gtest.h>

#include "core/companion/CompanionHTTPParser.hpp"

namespace corvane {

// Lets gtest print a CompanionRoute in failure messages as its kind name, adding the download id
// for downloadShare routes.
void PrintTo(const CompanionRoute& route, std::ostream* os) {
    *os << toString(route.kind());
    if (route.kind() == CompanionRoute::Kind::downloadShare) *os << "(" << route.downloadId() << ")";
}

namespace {

using Kind = CompanionRoute::Kind;
namespace parser = CompanionHTTPParser;

// When parse rejects the head, the EXPECT fails and a default-constructed request is returned, so
// the calling test keeps running.
CompanionHTTPRequest parsed(std::string_view head) {
    auto request = parser::parse(head);
    EXPECT_TRUE(request) << head;
    return request.value_or(CompanionHTTPRequest{});
}

// Each header is joined as "Name: value" after a GET request line using CRLF, with no closing
// blank line. Headers follow std::map key order, not the order of the initializer.
CompanionHTTPRequest withHeaders(std::map<std::string, std::string> headers, std::string target = "/api/v1/status") {
    std::string head = "GET " + target + " HTTP/1.1";
    for (const auto& [name, value] : headers) head += "\r\n" + name + ": " + value;
    return parsed(head);
}

// ---- parse -----------------------------------------------------------------

TEST(CompanionHTTPParserParse, ReadsRequestLineHeadersAndContentLength) {
    // The method is upper-cased and header names lower-cased. Spaces before the colon and around
    // the value are trimmed, the tab included, and the query key "Pin" becomes "pin". The percent
    // escape in the header value is kept as sent.
    const auto request = parsed("post /api/v1/clipboard?Pin=123456 HTTP/1.1\r\n"
                                "Host: 192.168.1.5:54420\r\n"
                                "X-Corvane-Device :  Ayşe's%20Phone \t\r\n"
                                "Content-Length: 42");
    EXPECT_EQ(request.method, "POST");
    // rawTarget keeps the query string, while path is only the part before the question mark.
    EXPECT_EQ(request.rawTarget, "/api/v1/clipboard?Pin=123456");
    EXPECT_EQ(request.path, "/api/v1/clipboard");
    EXPECT_EQ(request.queryItems, (std::map<std::string, std::string>{{"pin", "123456"}}));
    EXPECT_EQ(request.headers, (std::map<std::string, std::string>{{"host", "192.168.1.5:54420"},
                                                                  {"x-corvane-device", "Ayşe's%20Phone"},
                                                                  {"content-length", "42"}}));
    EXPECT_EQ(request.contentLength, 42);
}

TEST(CompanionHTTPParserParse, RequestLineNeedsMethodAndTarget) {
    // The first line must hold both a method and a target, so an empty head, a lone method, or a
    // head starting with a blank line is rejected.
    EXPECT_FALSE(parser::parse(""));
    EXPECT_FALSE(parser::parse("GET"));
    EXPECT_FALSE(parser::parse("   GET   "));
    EXPECT_FALSE(parser::parse("\r\nGET / HTTP/1.1"));
    // Runs of spaces between fields are tolerated, and anything after the version is ignored.
    const auto spaced = parsed("GET    /api/v1/health    HTTP/1.1   extra");
    EXPECT_EQ(spaced.method, "GET");
    EXPECT_EQ(spaced.path, "/api/v1/health");
    // The protocol version is not checked.
    EXPECT_EQ(parsed("GET /api/v1/health").path, "/api/v1/health");
    EXPECT_EQ(parsed("GET /api/v1/health SPDY/9").path, "/api/v1/health");
}

TEST(CompanionHTTPParserParse, HeaderRules) {
    // A line without a colon is dropped. A repeated header keeps its last value whatever the
    // name's case. An empty value is kept as empty, and only the first colon splits name from
    // value.
    const auto request = parsed("GET / HTTP/1.1\r\n"
                                "no colon here\r\n"
                                "X-Corvane-PIN: 111111\r\n"
                                "x-corvane-pin: 222222\r\n"
                                "Empty:\r\n"
                                "Odd: a: b\r\n"
                                "\r\n");
    EXPECT_EQ(request.headers, (std::map<std::string, std::string>{
                                   {"x-corvane-pin", "222222"}, {"empty", ""}, {"odd", "a: b"}}));
}

TEST(CompanionHTTPParserParse, LineFeedsAloneDoNotSeparateHeaders) {
    // Only CRLF ends a line, so the bare LF leaves the header text inside the request line. The
    // target still ends at the next space, and no header is seen.
    const auto request = parsed("GET /api/v1/status HTTP/1.1\nX-Corvane-Pin: 123456");
    EXPECT_EQ(request.rawTarget, "/api/v1/status");
    EXPECT_TRUE(request.headers.empty());
}

TEST(CompanionHTTPParserParse, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is split so that \xFF does not swallow the b as a hex digit. The invalid byte
    // becomes U+FFFD, which is three bytes in UTF-8.
    const auto request = parsed("GET / HTTP/1.1\r\nX-Name: a\xFF" "b");
    EXPECT_EQ(request.headers.at("x-name"), "a\xEF\xBF\xBD" "b");
}

TEST(CompanionHTTPParserParse, ContentLength) {
    // Only decimal digits with an optional plus sign count. A minus sign, trailing text, an inner
    // space, an empty value or a value too large for int64 all give 0, as does a missing header.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"42", 42}, {"+7", 7}, {"0", 0}, {"-5", 0}, {"12abc", 0}, {"", 0}, {"1 2", 0}, {"99999999999999999999", 0},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(withHeaders({{"Content-Length", value}}).contentLength, expected) << value;
    }
    EXPECT_EQ(parsed("POST /x HTTP/1.1").contentLength, 0);
}

TEST(CompanionHTTPParserParse, BodyFraming) {
    using Framing = CompanionHTTPRequest::BodyFraming;
    // bodyFraming shows what contentLength cannot. A length of 0 is still length framing,
    // INT64_MAX is the largest accepted, and one past it is lengthTooLarge. Two Content-Length
    // headers, even equal ones, or any Content-Length with Transfer-Encoding is ambiguous, and
    // that wins over lengthTooLarge.
    const struct {
        const char* fields;
        Framing framing;
    } cases[] = {
        {"", Framing::none},
        {"Content-Length: 42\r\n", Framing::length},
        {"Content-Length: 0\r\n", Framing::length},
        {"Content-Length: 9223372036854775807\r\n", Framing::length},
        {"Content-Length: 9223372036854775808\r\n", Framing::lengthTooLarge},
        {"Content-Length: 99999999999999999999\r\n", Framing::lengthTooLarge},
        {"Content-Length: 42\r\nContent-Length: 42\r\n", Framing::ambiguous},
        {"Content-Length: 42\r\ncontent-length: 7\r\n", Framing::ambiguous},
        {"Content-Length: 42\r\nTransfer-Encoding: chunked\r\n", Framing::ambiguous},
        {"Transfer-Encoding: chunked\r\nContent-Length: 99999999999999999999\r\n", Framing::ambiguous},
        {"Transfer-Encoding: chunked\r\n", Framing::chunked},
        {"TRANSFER-ENCODING: gzip, chunked\r\n", Framing::chunked},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(std::string("POST /api/v1/upload HTTP/1.1\r\n") + c.fields).bodyFraming, c.framing)
            << c.fields;
    }
}

TEST(CompanionHTTPParserParse, UnparsableTargetKeepsRawTextAndHasNoQuery) {
    // The %zz escape cannot be decoded, so path falls back to the whole raw target, query
    // included. No query items are parsed, so the token in the query is not found.
    const auto request = parsed("GET /a%zz?token=abc HTTP/1.1");
    EXPECT_EQ(request.path, "/a%zz?token=abc");
    EXPECT_TRUE(request.queryItems.empty());
    EXPECT_EQ(request.suppliedToken(), std::nullopt);
}

// Upper-casing does not depend on the locale, so ASCII methods map the same way on every system.
TEST(CompanionHTTPParserParse, MethodIsUpperCasedWithoutTheLocale) {
    EXPECT_EQ(parsed("options / HTTP/1.1").method, "OPTIONS");
    EXPECT_EQ(parsed("gEt / HTTP/1.1").method, "GET");
}

// ---- route -----------------------------------------------------------------

struct RouteCase {
    const char* method;
    const char* target;
    // Most rows build expected implicitly from a Kind, while download and method-not-allowed rows
    // use the named factories.
    CompanionRoute expected;
};

TEST(CompanionHTTPParserRoute, EveryRouteOfTheTable) {
    // OPTIONS on any path is a preflight, and method names match in any case. Paths match exactly
    // and case-sensitively, and the query is ignored. HEAD is accepted only on /, /index.html,
    // /display and health. A known path with the wrong method gives methodNotAllowed with its
    // Allow list, and the flag is true just for the open paths here. Download ids are
    // percent-decoded, but an empty id, a slash or a decoded slash gives notFound.
    const RouteCase cases[] = {
        {"OPTIONS", "/anything/at/all", Kind::optionsPreflight},
        {"OPTIONS", "/api/v1/status", Kind::optionsPreflight},
        {"GET", "/", Kind::portalHome},
        {"GET", "/index.html", Kind::portalHome},
        {"GET", "/display", Kind::displayViewer},
        {"GET", "/display/", Kind::displayViewer},
        {"GET", "/api/v1/health", Kind::health},
        {"GET", "/api/v1/status", Kind::status},
        {"GET", "/api/v1/events", Kind::eventsSSE},
        {"GET", "/api/v1/clipboard", Kind::getClipboard},
        {"POST", "/api/v1/clipboard", Kind::postClipboard},
        {"GET", "/api/v1/notifications", Kind::getNotifications},
        {"POST", "/api/v1/notifications", Kind::postNotification},
        {"POST", "/api/v1/remote", Kind::postRemote},
        {"GET", "/api/v1/shares", Kind::listShares},
        {"POST", "/api/v1/upload", Kind::uploadFile},
        {"GET", "/stream/display.mjpg", Kind::displayMJPEG},
        {"GET", "/api/v1/display/snapshot.jpg", Kind::displaySnapshot},
        {"GET", "/api/v1/download/ABC-123", CompanionRoute::downloadShare("ABC-123")},
        {"GET", "/api/v1/download/a%20b", CompanionRoute::downloadShare("a b")},
        {"get", "/api/v1/status", Kind::status},
        {"GET", "/api/v1/status/", Kind::notFound},
        {"GET", "/API/v1/status", Kind::notFound},
        {"GET", "/api/v1/status?pin=1", Kind::status},
        {"HEAD", "/api/v1/health", Kind::health},
        {"HEAD", "/", Kind::portalHome},
        {"head", "/display", Kind::displayViewer},
        {"HEAD", "/api/v1/status", CompanionRoute::methodNotAllowed("GET", false)},
        {"PUT", "/api/v1/clipboard", CompanionRoute::methodNotAllowed("GET, POST", false)},
        {"DELETE", "/", CompanionRoute::methodNotAllowed("GET, HEAD", true)},
        {"POST", "/api/v1/health", CompanionRoute::methodNotAllowed("GET, HEAD", true)},
        {"GET", "/api/v1/remote", CompanionRoute::methodNotAllowed("POST", false)},
        {"PUT", "/api/v1/upload", CompanionRoute::methodNotAllowed("POST", false)},
        {"HEAD", "/api/v1/download/ABC", CompanionRoute::methodNotAllowed("GET", false)},
        {"GET", "/api/v1/download/", Kind::notFound},
        {"GET", "/api/v1/download/a%2Fb", Kind::notFound},
        {"GET", "/api/v1/download/a/b", Kind::notFound},
        {"POST", "/api/v1/download/ABC", CompanionRoute::methodNotAllowed("GET", false)},
        {"GET", "/api/v1/%FF", Kind::notFound},
        {"GET", "/nothing", Kind::notFound},
    };
    for (const auto& c : cases) {
        const auto request = parsed(std::string(c.method) + " " + c.target + " HTTP/1.1");
        EXPECT_EQ(parser::route(request), c.expected) << c.method << " " << c.target;
    }
}

TEST(CompanionHTTPParserRoute, OnlyOpenRoutesSkipAuthentication) {
    // Only these four kinds are open. notFound needs credentials too, and a methodNotAllowed
    // answer follows its flag.
    const Kind open[] = {Kind::optionsPreflight, Kind::portalHome, Kind::displayViewer, Kind::health};
    const Kind closed[] = {Kind::status,       Kind::eventsSSE,       Kind::getClipboard, Kind::postClipboard,
                           Kind::getNotifications, Kind::postNotification, Kind::postRemote, Kind::listShares,
                           Kind::uploadFile,   Kind::displayMJPEG,    Kind::displaySnapshot, Kind::notFound};
    for (Kind kind : open) EXPECT_FALSE(CompanionRoute(kind).requiresAuthentication()) << toString(kind);
    for (Kind kind : closed) EXPECT_TRUE(CompanionRoute(kind).requiresAuthentication()) << toString(kind);
    EXPECT_TRUE(CompanionRoute::downloadShare("x").requiresAuthentication());
    EXPECT_TRUE(CompanionRoute::methodNotAllowed("GET", false).requiresAuthentication());
    EXPECT_FALSE(CompanionRoute::methodNotAllowed("GET, HEAD", true).requiresAuthentication());
}

// ---- credentials and client identity ---------------------------------------

TEST(CompanionHTTPRequestCredentials, TokenSources) {
    struct Case {
        std::map<std::string, std::string> headers;
        std::string target;
        std::optional<std::string> expected;
    };
    // Precedence runs from a non-blank X-Corvane-Token header, to an Authorization value with the
    // Bearer scheme in any case followed by whitespace and a non-blank token, to the token query
    // item under any key case, percent-decoded. Each value is trimmed, and one that is blank after
    // trimming falls through to the next source.
    const Case cases[] = {
        {{{"X-Corvane-Token", "  abc  "}}, "/", "abc"},
        {{{"X-Corvane-Token", "abc"}, {"Authorization", "Bearer def"}}, "/?token=ghi", "abc"},
        {{{"X-Corvane-Token", "   "}, {"Authorization", "Bearer def"}}, "/", "def"},
        {{{"Authorization", "bearer    def   "}}, "/", "def"},
        {{{"Authorization", "BEARER def"}}, "/", "def"},
        {{{"Authorization", "Bearer"}}, "/", std::nullopt},
        {{{"Authorization", "Bearerdef"}}, "/?token=q", "q"},
        {{{"Authorization", "Basic abc"}}, "/?token=q", "q"},
        {{{"Authorization", "Bearer    "}}, "/?token=q", "q"},
        {{}, "/?Token=%20abc%20", "abc"},
        {{}, "/?token=", std::nullopt},
        {{}, "/", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withHeaders(c.headers, c.target).suppliedToken(), c.expected) << c.target;
    }
}

TEST(CompanionHTTPRequestCredentials, PINSources) {
    // A non-blank PIN header wins over the query, and an empty header falls back to it, key case
    // ignored. An encoded blank counts as absent, and of two PIN headers the last is used.
    EXPECT_EQ(withHeaders({{"X-Corvane-Pin", " 123456 "}}, "/?pin=654321").suppliedPIN(), "123456");
    EXPECT_EQ(withHeaders({{"X-Corvane-Pin", ""}}, "/?PIN=654321").suppliedPIN(), "654321");
    EXPECT_EQ(withHeaders({}, "/?pin=%20").suppliedPIN(), std::nullopt);
    EXPECT_EQ(withHeaders({}, "/").suppliedPIN(), std::nullopt);
    EXPECT_EQ(parsed("GET / HTTP/1.1\r\nX-Corvane-Pin: 111111\r\nX-Corvane-Pin: 222222").suppliedPIN(), "222222");
}

TEST(CompanionHTTPRequestIdentity, DeviceNameAndPlatform) {
    struct Case {
        std::map<std::string, std::string> headers;
        const char* name;
        const char* platform;
    };
    // A non-blank, percent-decoded X-Corvane-Device gives the name with platform Web, and "+"
    // stays as it is. A blank or undecodable value falls back to the User-Agent, matched in any
    // case. iPad is found before Macintosh and Android before Linux. An agent with no known word,
    // or no agent at all, gives Mobile Companion.
    const Case cases[] = {
        {{{"X-Corvane-Device", "Ay%C5%9Fe%20Phone"}}, "Ayşe Phone", "Web"},
        {{{"X-Corvane-Device", "%20%20"}, {"User-Agent", "Mozilla (iPhone)"}}, "iPhone", "iOS"},
        {{{"X-Corvane-Device", "bad%FFname"}, {"User-Agent", "Android 14"}}, "Android Phone", "Android"},
        {{{"X-Corvane-Device", "50%"}, {"User-Agent", "Windows NT"}}, "Windows PC", "Windows"},
        {{{"X-Corvane-Device", "a+b"}}, "a+b", "Web"},
        {{{"User-Agent", "Mozilla/5.0 (iPad; like Macintosh)"}}, "iPad", "iPadOS"},
        {{{"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X)"}}, "Mac Browser", "macOS"},
        {{{"User-Agent", "curl/8.5.0"}}, "Webhook / CLI", "Web"},
        {{{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64)"}}, "Mobile Companion", "Linux"},
        {{{"User-Agent", "Mozilla/5.0 (Linux; Android 14)"}}, "Android Phone", "Android"},
        {{{"User-Agent", "IPHONE"}}, "iPhone", "iOS"},
        {{}, "Mobile Companion", "Web"},
    };
    for (const auto& c : cases) {
        const auto request = withHeaders(c.headers);
        EXPECT_EQ(request.clientDeviceName(), c.name);
        EXPECT_EQ(request.clientPlatform(), c.platform);
    }
}

// ---- authorization -----------------------------------------------------------

TEST(CompanionHTTPParserAuthorization, Rules) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> headers;
        const char* target;
        bool requireAuth;
        const char* pin;
        const char* token;
        bool expected;
    };
    // With authentication off, every request passes, and open routes pass regardless. Otherwise
    // the PIN must match the configured one in full, or the token must match, and either right
    // credential is enough even if the other is wrong. An empty configured PIN or token turns that
    // credential off, and with both empty nothing passes. Unknown paths need credentials like any
    // closed route.
    const Case cases[] = {
        {"auth off", {}, "/api/v1/status", false, "123456", "tok", true},
        {"open route", {}, "/api/v1/health", true, "123456", "tok", true},
        {"no credential", {}, "/api/v1/status", true, "123456", "tok", false},
        {"right PIN", {{"X-Corvane-Pin", "123456"}}, "/api/v1/status", true, "123456", "tok", true},
        {"wrong PIN", {{"X-Corvane-Pin", "123457"}}, "/api/v1/status", true, "123456", "tok", false},
        {"PIN prefix", {{"X-Corvane-Pin", "12345"}}, "/api/v1/status", true, "123456", "tok", false},
        {"right token", {{"X-Corvane-Token", "tok"}}, "/api/v1/status", true, "123456", "tok", true},
        {"wrong token, right PIN", {{"X-Corvane-Token", "bad"}, {"X-Corvane-Pin", "123456"}}, "/api/v1/status", true,
         "123456", "tok", true},
        {"token login disabled", {{"X-Corvane-Token", ""}}, "/api/v1/status?token=", true, "123456", "", false},
        {"empty token expected", {{"X-Corvane-Token", "x"}}, "/api/v1/status", true, "123456", "", false},
        {"PIN login disabled", {{"X-Corvane-Pin", "123456"}}, "/api/v1/status", true, "", "tok", false},
        {"both disabled", {{"X-Corvane-Pin", "1"}, {"X-Corvane-Token", "t"}}, "/api/v1/status", true, "", "", false},
        {"unknown path", {}, "/nothing", true, "123456", "tok", false},
        {"unknown path with PIN", {}, "/nothing?pin=123456", true, "123456", "tok", true},
    };
    for (const auto& c : cases) {
        const auto request = withHeaders(c.headers, c.target);
        EXPECT_EQ(parser::isAuthorized(request, parser::route(request), c.requireAuth, c.pin, c.token), c.expected)
            << c.what;
    }
}

}  // namespace
}  // namespace corvane
