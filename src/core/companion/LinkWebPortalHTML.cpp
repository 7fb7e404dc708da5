/*
 * Builds the HTML pages sent to phones and the Content-Security-Policy each is served with. The
 * policy lists the base64 SHA-256 of every inline script and style element found in the page text,
 * and each page's policy is computed once and cached. Rendering substitutes the auth-display
 * placeholder and then the host placeholder, with the host name HTML-escaped.
 */
#include "core/companion/LinkWebPortalHTML.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "corvane/WebPages.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::LinkWebPortalHTML {
namespace {

constexpr std::string_view kHostPlaceholder = "{{HOST}}";
constexpr std::string_view kAuthDisplayPlaceholder = "{{AUTH_DISPLAY}}";

// The SHA-256 of each element's text between `open` and `close`, as CSP source expressions.
std::string hashesOfElements(std::string_view page, std::string_view open, std::string_view close) {
    std::string sources;
    // Only the exact tags "<script>" and "<style>" match, so an opening tag with attributes is not
    // hashed. Scanning resumes after each closing tag, and an element left unclosed ends the scan.
    for (auto at = page.find(open); at != std::string_view::npos; at = page.find(open, at)) {
        const auto start = at + open.size();
        const auto end = page.find(close, start);
        if (end == std::string_view::npos) break;
        const auto content = page.substr(start, end - start);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        ::SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
        // 32 digest bytes encode to 4 × 11 = 44 base64 characters, plus the NUL that
        // EVP_EncodeBlock writes.
        unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
        const int length = ::EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
        sources.append(" 'sha256-").append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length)).append("'");
        at = end + close.size();
    }
    // A page with no such elements gets 'none', so no inline code of that kind is allowed.
    return sources.empty() ? " 'none'" : sources;
}

}  // namespace

std::string contentSecurityPolicy(std::string_view page) {
    return "default-src 'none'; script-src" + hashesOfElements(page, "<script>", "</script>") + "; style-src" +
           hashesOfElements(page, "<style>", "</style>") +
           "; img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// The placeholders lie outside the scripts and style sheets, so the policy of the template is that of every page.
const std::string& portalContentSecurityPolicy() {
    // Computed on first call; the initialization of a function-local static is thread-safe.
    static const std::string policy = contentSecurityPolicy(webpages::portal);
    return policy;
}

const std::string& displayViewerContentSecurityPolicy() {
    static const std::string policy = contentSecurityPolicy(webpages::displayViewer);
    return policy;
}

std::string escapeHTML(std::string_view text) {
    // "&" goes first so the ampersands of entities added by later steps are not escaped again.
    std::string escaped = text::replaceAll(text, "&", "&amp;");
    escaped = text::replaceAll(escaped, "<", "&lt;");
    escaped = text::replaceAll(escaped, ">", "&gt;");
    return text::replaceAll(escaped, "\"", "&quot;");
}

std::string renderCompanionPortal(std::string_view hostName, bool requiresAuth) {
    // The fixed placeholder first: a host name that spells it must stay text.
    const std::string page =
        text::replaceAll(webpages::portal, kAuthDisplayPlaceholder, requiresAuth ? "block" : "none");
    return text::replaceAll(page, kHostPlaceholder, escapeHTML(hostName));
}

std::string renderDisplayViewer(std::string_view hostName) {
    return text::replaceAll(webpages::displayViewer, kHostPlaceholder, escapeHTML(hostName));
}

}  // namespace corvane::LinkWebPortalHTML
