#include "core/companion/LinkWebPortalHTML.hpp"

#include "corvane/WebPages.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::LinkWebPortalHTML {
namespace {

constexpr std::string_view kHostPlaceholder = "{{HOST}}";
constexpr std::string_view kAuthDisplayPlaceholder = "{{AUTH_DISPLAY}}";

}  // namespace

std::string escapeHTML(std::string_view text) {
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
