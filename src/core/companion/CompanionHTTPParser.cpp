/*
 * Turns a request head into a CompanionHTTPRequest, maps it to exactly one route, and checks
 * credentials. parse repairs invalid UTF-8 once, splits the head on CRLF, reads method and target
 * from the request line, and collects header fields under lower-cased names, the later of two
 * duplicates winning. It then derives the body framing from Content-Length and Transfer-Encoding.
 * route matches the decoded path against a fixed table and the download prefix, collecting allowed
 * methods for a method-not-allowed route; isAuthorized looks at the route first, then a token,
 * then a PIN.
 */
#include "core/companion/CompanionHTTPParser.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/companion/CompanionRequestTarget.hpp"
#include "core/companion/CompanionTextCase.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane::CompanionHTTPParser {
namespace {

using Kind = CompanionRoute::Kind;

struct FixedRoute {
    std::string_view method;
    std::string_view path;
    Kind kind;
};

// Entries that share a path are visited in table order, which sets the order of methods in an
// Allow list.
constexpr std::array<FixedRoute, 16> kFixedRoutes{{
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
}};

constexpr std::string_view kDownloadPrefix = "/api/v1/download/";

}  // namespace

std::optional<CompanionHTTPRequest> parse(std::string_view headerData) {
    // Valid UTF-8 (almost always plain ASCII) is read in place.
    std::string repaired;
    // Only heads that are neither ASCII nor valid UTF-8 are copied and repaired; otherwise `head`
    // views the caller's bytes.
    if (!isAscii(headerData) && !utf8::isValid(headerData)) repaired = utf8::repair(headerData);
    const std::string_view head = repaired.empty() ? headerData : std::string_view(repaired);

    // Visits the pieces between "\r\n" separators; false when there is no further piece.
    std::size_t next = 0;
    const auto nextPiece = [&](std::string_view& piece) {
        // A `next` past the end marks that the last piece was already returned; a head ending in
        // "\r\n" thus yields a final empty piece, which the header loop skips for lack of a colon.
        if (next > head.size()) return false;
        const auto end = head.find("\r\n", next);
        piece = head.substr(next, end == std::string_view::npos ? std::string_view::npos : end - next);
        next = end == std::string_view::npos ? head.size() + 1 : end + 2;
        return true;
    };

    std::string_view requestLine;
    // An empty head still yields one empty request line, which has no tokens and is refused below.
    nextPiece(requestLine);
    // Method and target: the first two tokens between runs of spaces; the rest is ignored.
    std::string_view tokens[2];
    std::size_t tokenCount = 0;
    for (std::size_t at = 0; tokenCount < 2;) {
        at = requestLine.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        // find gives npos for the last token, and min clamps it to the line's end.
        const auto end = std::min(requestLine.find(' ', at), requestLine.size());
        tokens[tokenCount++] = requestLine.substr(at, end - at);
        at = end;
    }
    // E.g. "GET /x HTTP/1.1" gives "GET" and "/x"; a line with a single token is refused.
    if (tokenCount < 2) return std::nullopt;

    CompanionHTTPRequest request;
    request.method = upperCased(tokens[0]);
    request.rawTarget = std::string(tokens[1]);

    // Two framing fields that disagree let a proxy in front and this server see
    // different requests, so their count matters and not only their last value.
    std::size_t lengthFields = 0;
    bool transferEncoding = false;
    for (std::string_view line; nextPiece(line);) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Lines without a colon are skipped; a repeated name overwrites the earlier value but is
        // still counted for the framing checks below.
        std::string name = lowerCased(text::trimBlanks(line.substr(0, colon)));
        if (name == "content-length") ++lengthFields;
        if (name == "transfer-encoding") transferEncoding = true;
        request.headers[std::move(name)] = std::string(text::trimBlanks(line.substr(colon + 1)));
    }

    // A target that CompanionRequestTarget cannot parse is kept raw as the path, with no query
    // items.
    if (auto target = CompanionRequestTarget::parse(request.rawTarget)) {
        request.path = std::move(target->path);
        request.queryItems = std::move(target->queryItems);
    } else {
        request.path = request.rawTarget;
    }

    using Framing = CompanionHTTPRequest::BodyFraming;
    if (const auto* length = request.header("content-length")) {
        const auto value = text::parseInt64(*length);
        // Zero, negative or unparsable values become 0.
        request.contentLength = value && *value > 0 ? *value : 0;
        const bool digitsOnly = !length->empty() && length->find_first_not_of("0123456789") == std::string::npos;
        // A value of digits only that still does not parse counts as too large, with contentLength
        // left at 0; any other value keeps length framing.
        request.bodyFraming = digitsOnly && !value ? Framing::lengthTooLarge : Framing::length;
    }
    // Ambiguity overrides any length framing; Transfer-Encoding alone means chunked, whatever its
    // value.
    if (lengthFields > 1 || (lengthFields == 1 && transferEncoding)) {
        request.bodyFraming = Framing::ambiguous;
    } else if (transferEncoding) {
        request.bodyFraming = Framing::chunked;
    }
    return request;
}

CompanionRoute route(const CompanionHTTPRequest& request) {
    // OPTIONS matches on any path, before the table is consulted.
    if (request.method == "OPTIONS") return Kind::optionsPreflight;
    // HEAD is answered like GET without the body on the open routes (the pages and health).
    const bool isHead = request.method == "HEAD";
    std::string allow;
    bool open = true;
    // `allow` joins the allowed methods, and `open` stays true only while every method collected
    // is open.
    const auto allowing = [&](std::string_view method, bool isOpen) {
        if (!allow.empty()) allow += ", ";
        allow += method;
        open = open && isOpen;
    };
    for (const auto& fixed : kFixedRoutes) {
        if (request.path != fixed.path) continue;
        if (request.method == fixed.method) return fixed.kind;
        const bool isOpen = !CompanionRoute(fixed.kind).requiresAuthentication();
        if (fixed.method == "GET" && isOpen) {
            // HEAD on an open GET route takes that route; answer later cuts the body off.
            if (isHead) return fixed.kind;
            // An open GET-only path reports "GET, HEAD" to any other method, e.g. a POST to it.
            allowing("GET, HEAD", true);
        } else {
            allowing(fixed.method, isOpen);
        }
    }
    if (request.path.starts_with(kDownloadPrefix)) {
        const std::string id = request.path.substr(kDownloadPrefix.size());
        // The id is everything after the prefix and must be non-empty with no further slash; e.g.
        // "/api/v1/download/abc" gives "abc", while "/api/v1/download/a/b" ends in notFound.
        if (!id.empty() && id.find('/') == std::string::npos) {
            if (request.method == "GET") return CompanionRoute::downloadShare(id);
            // Downloads count as protected in the Allow answer.
            allowing("GET", false);
        }
    }
    if (!allow.empty()) return CompanionRoute::methodNotAllowed(std::move(allow), open);
    return Kind::notFound;
}

bool isAuthorized(const CompanionHTTPRequest& request, const CompanionRoute& route, bool requireAuth,
                  std::string_view expectedPIN, std::string_view expectedToken) {
    // With authentication off, or on an open route, credentials are not looked at.
    if (!requireAuth || !route.requiresAuthentication()) return true;
    if (const auto token = request.suppliedToken();
        token && !expectedToken.empty() && LinkNetworkHelpers::constantTimeEquals(*token, expectedToken)) {
        return true;
    }
    // Once a PIN is supplied and one is expected, that comparison alone decides; otherwise the
    // request is refused.
    if (const auto pin = request.suppliedPIN(); pin && !expectedPIN.empty()) {
        return LinkNetworkHelpers::constantTimeEquals(*pin, expectedPIN);
    }
    return false;
}

}  // namespace corvane::CompanionHTTPParser
