#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether a request's Host header names this server. A page of a hostile site
// whose name resolves to the desktop (DNS rebinding) reaches the server with
// its own name in Host; protected routes answer only to the server's names.
namespace corvane::CompanionHostName {

// The host part of a Host header value: the port removed, an IPv6 literal
// without its brackets ("[::1]:80" gives "::1").
std::string_view withoutPort(std::string_view hostHeader);

// True for an IP literal, "localhost" and the names in `ownNames`; names
// compare without regard to ASCII letter case and a final dot.
bool namesServer(std::string_view hostHeader, const std::vector<std::string>& ownNames);

}  // namespace corvane::CompanionHostName
