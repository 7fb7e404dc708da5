/*
 * Decides whether a Host header names this server. withoutPort drops the port, or the brackets of
 * an IPv6 literal. namesServer then checks a bracketed or all digits-and-dots host with inet_pton.
 * Any other host has one final dot dropped and is compared, ignoring ASCII case, with "localhost"
 * and the caller's own names.
 */
#include "core/companion/CompanionHostName.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "kit/foundation/Text.hpp"

namespace corvane::CompanionHostName {
namespace {

bool isIPLiteral(std::string_view host) {
    const std::string text(host);
    // Sixteen bytes hold an IPv6 address, the larger of the two forms inet_pton may write here.
    unsigned char address[16];
    return ::inet_pton(AF_INET, text.c_str(), address) == 1 || ::inet_pton(AF_INET6, text.c_str(), address) == 1;
}

std::string_view withoutFinalDot(std::string_view name) {
    if (name.ends_with('.')) name.remove_suffix(1);
    return name;
}

}  // namespace

std::string_view withoutPort(std::string_view hostHeader) {
    if (hostHeader.starts_with('[')) {
        const auto close = hostHeader.find(']');
        // "[::1]:80" has its bracket at index 4 and gives "::1"; a header with no closing bracket
        // is returned whole.
        return close == std::string_view::npos ? hostHeader : hostHeader.substr(1, close - 1);
    }
    const auto colon = hostHeader.rfind(':');
    // More than one colon without brackets is no host:port form; leave it whole.
    if (colon == std::string_view::npos || hostHeader.find(':') != colon) return hostHeader;
    return hostHeader.substr(0, colon);
}

bool namesServer(std::string_view hostHeader, const std::vector<std::string>& ownNames) {
    const std::string_view host = withoutPort(text::trimBlanks(hostHeader));
    if (host.empty()) return false;
    // A digits-and-dots host such as "1.2.3" is not a four-part dotted address, so inet_pton
    // refuses it and the host is rejected.
    if (hostHeader.starts_with('[') || host.find_first_not_of("0123456789.") == std::string_view::npos) {
        return isIPLiteral(host);
    }
    const std::string_view name = withoutFinalDot(host);
    if (text::equalsIgnoringAsciiCase(name, "localhost")) return true;
    return std::any_of(ownNames.begin(), ownNames.end(), [&](const std::string& own) {
        // Empty entries are skipped, so a host of "." cannot match an empty own name.
        return !own.empty() && text::equalsIgnoringAsciiCase(name, withoutFinalDot(own));
    });
}

}  // namespace corvane::CompanionHostName
