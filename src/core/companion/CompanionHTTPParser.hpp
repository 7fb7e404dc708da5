#pragma once

#include <optional>
#include <string_view>

#include "core/companion/CompanionHTTPRequest.hpp"
#include "core/companion/CompanionRoute.hpp"

namespace corvane::CompanionHTTPParser {

// Reads a request head (the bytes before the blank line that ends it, that
// line excluded). Absent when there is no usable request line.
std::optional<CompanionHTTPRequest> parse(std::string_view headerData);

// The route of a request; every request has exactly one.
CompanionRoute route(const CompanionHTTPRequest& request);

// Whether the request may reach its route: open routes always, protected
// routes with a matching token or PIN (each compared in constant time).
bool isAuthorized(const CompanionHTTPRequest& request, const CompanionRoute& route, bool requireAuth,
                  std::string_view expectedPIN, std::string_view expectedToken);

}  // namespace corvane::CompanionHTTPParser
