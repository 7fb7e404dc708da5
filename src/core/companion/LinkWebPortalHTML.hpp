#pragma once

#include <string>
#include <string_view>

// The self-contained pages the companion server sends to phone browsers: each
// carries its style sheet and script inline and loads nothing else.
namespace corvane::LinkWebPortalHTML {

// The wireless display viewer: the MJPEG stream full screen, retrying every
// 2 seconds while the display is not streaming.
std::string renderDisplayViewer(std::string_view hostName);

// `text` safe inside element content and double-quoted attributes: "&" first,
// then "<", ">" and the double quote.
std::string escapeHTML(std::string_view text);

}  // namespace corvane::LinkWebPortalHTML
