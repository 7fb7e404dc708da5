// The display stream's framing and the viewer page's escaping, with arbitrary
// bytes: every image comes back whole out of its part, and no host name can
// put markup of its own into the page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/companion/display/CompanionDisplayStream.hpp"
#include "core/companion/LinkWebPortalHTML.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string part = CompanionDisplayStream::framePart(std::span<const std::uint8_t>(data, size));
    if (CompanionDisplayStream::imageOf(part) != bytes) std::abort();
    (void)CompanionDisplayStream::imageOf(bytes);

    const std::string escaped = LinkWebPortalHTML::escapeHTML(bytes);
    if (escaped.find_first_of("<>\"") != std::string::npos) std::abort();
    for (std::size_t at = escaped.find('&'); at != std::string::npos; at = escaped.find('&', at + 1)) {
        const std::string_view rest = std::string_view(escaped).substr(at);
        if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;") &&
            !rest.starts_with("&quot;")) {
            std::abort();
        }
    }
    const std::string page = LinkWebPortalHTML::renderDisplayViewer(bytes);
    if (page.find("<title>Corvane Wireless Display — " + escaped + "</title>") == std::string::npos) std::abort();
    return 0;
}
