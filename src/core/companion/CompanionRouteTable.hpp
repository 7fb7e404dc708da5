#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "core/companion/CompanionExchange.hpp"
#include "core/companion/CompanionRoute.hpp"

namespace corvane {

// The handler of each route: features register theirs, the server dispatches
// each request that passed its gate to the one registered for its route.
// Filled before the server starts and only read after.
class CompanionRouteTable {
public:
    using Handler = std::function<void(CompanionExchange)>;
    using BodyHandler = std::function<void(CompanionExchange, std::string body)>;

    // One handler per route; a second registration replaces the first.
    void add(CompanionRoute::Kind kind, Handler handler);
    // A route whose body (at most `cap` bytes) is read before `handler` runs: a phone cannot
    // make the server buffer more.
    void addWithBody(CompanionRoute::Kind kind, std::size_t cap, BodyHandler handler);
    // The handler of `kind`, or null when none registered.
    const Handler* find(CompanionRoute::Kind kind) const;

private:
    std::array<Handler, static_cast<std::size_t>(CompanionRoute::Kind::notFound) + 1> handlers_;
};

}  // namespace corvane
