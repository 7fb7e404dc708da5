#pragma once

#include <string>
#include <string_view>

// The self-contained pages the companion server sends to phone browsers: each
// carries its style sheet and script inline and loads nothing else. The pages
// are kept as files under web/ and compiled in.
namespace corvane::LinkWebPortalHTML {

// The portal: pairing, clipboard both ways, remote control, notification
// mirroring and the file bridge. The PIN box starts visible only when the
// server asks for credentials.
std::string renderCompanionPortal(std::string_view hostName, bool requiresAuth);

// The wireless display viewer: the MJPEG stream full screen, retrying every
// 2 seconds while the display is not streaming.
std::string renderDisplayViewer(std::string_view hostName);

// The Content-Security-Policy a page is served with: its own inline scripts and
// style sheets (by their SHA-256), images and connections of its own origin,
// nothing else. Computed from the page, so it follows every edit of web/.
std::string contentSecurityPolicy(std::string_view page);
// The policies of the two pages, computed once.
const std::string& portalContentSecurityPolicy();
const std::string& displayViewerContentSecurityPolicy();

// `text` safe inside element content and double-quoted attributes: "&" first,
// then "<", ">" and the double quote.
std::string escapeHTML(std::string_view text);

}  // namespace corvane::LinkWebPortalHTML
