/*
 * Builds routes that carry a payload and answers the questions the server asks about a route
 * before dispatch: whether it needs authentication and whether it reads a body. toString maps each
 * kind to its enumerator's name.
 */
#include "core/companion/CompanionRoute.hpp"

namespace corvane {

CompanionRoute CompanionRoute::downloadShare(std::string id) {
    CompanionRoute route(Kind::downloadShare);
    route.downloadId_ = std::move(id);
    return route;
}

CompanionRoute CompanionRoute::methodNotAllowed(std::string allow, bool open) {
    CompanionRoute route(Kind::methodNotAllowed);
    route.allowedMethods_ = std::move(allow);
    route.isOpen_ = open;
    return route;
}

bool CompanionRoute::requiresAuthentication() const {
    switch (kind_) {
    case Kind::methodNotAllowed:
        // A wrong method on a path is open only when the factory was told so, that is, when every
        // route of that path is open.
        return !isOpen_;
    case Kind::optionsPreflight:
    case Kind::portalHome:
    case Kind::displayViewer:
    case Kind::health:
        return false;
    default:
        return true;
    }
}

// Only the four posting and upload kinds read a body; every other kind is dispatched without
// reading one.
bool CompanionRoute::takesBody() const {
    switch (kind_) {
    case Kind::postClipboard:
    case Kind::postNotification:
    case Kind::postRemote:
    case Kind::uploadFile:
        return true;
    default:
        return false;
    }
}

std::string_view toString(CompanionRoute::Kind kind) {
    using K = CompanionRoute::Kind;
    switch (kind) {
    case K::optionsPreflight: return "optionsPreflight";
    case K::portalHome: return "portalHome";
    case K::displayViewer: return "displayViewer";
    case K::health: return "health";
    case K::status: return "status";
    case K::eventsSSE: return "eventsSSE";
    case K::getClipboard: return "getClipboard";
    case K::postClipboard: return "postClipboard";
    case K::getNotifications: return "getNotifications";
    case K::postNotification: return "postNotification";
    case K::postRemote: return "postRemote";
    case K::listShares: return "listShares";
    case K::uploadFile: return "uploadFile";
    case K::displayMJPEG: return "displayMJPEG";
    case K::displaySnapshot: return "displaySnapshot";
    case K::downloadShare: return "downloadShare";
    case K::methodNotAllowed: return "methodNotAllowed";
    case K::notFound: return "notFound";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to Kind.
    return "notFound";
}

}  // namespace corvane
