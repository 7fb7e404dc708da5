/*
 * Keeps one handler per route kind in an array indexed by the enum's value. addWithBody wraps its
 * handler so that the body, capped at cap bytes, is read before the handler runs.
 */
#include "core/companion/CompanionRouteTable.hpp"

namespace corvane {

void CompanionRouteTable::add(CompanionRoute::Kind kind, Handler handler) {
    handlers_[static_cast<std::size_t>(kind)] = std::move(handler);
}

void CompanionRouteTable::addWithBody(CompanionRoute::Kind kind, std::size_t cap, BodyHandler handler) {
    add(kind, [cap, handler = std::move(handler)](CompanionExchange exchange) {
        CompanionExchange::readBody(std::move(exchange), cap, handler);
    });
}

const CompanionRouteTable::Handler* CompanionRouteTable::find(CompanionRoute::Kind kind) const {
    const auto& handler = handlers_[static_cast<std::size_t>(kind)];
    // An empty std::function marks a kind nobody registered, which find reports as null.
    return handler ? &handler : nullptr;
}

}  // namespace corvane
