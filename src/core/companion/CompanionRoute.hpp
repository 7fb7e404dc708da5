#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The endpoint one request is for. Only a download and a wrong method carry a
// payload: the share id taken from the rest of its path, the methods the path takes.
class CompanionRoute {
public:
    enum class Kind {
        optionsPreflight,
        portalHome,
        displayViewer,
        health,
        status,
        eventsSSE,
        getClipboard,
        postClipboard,
        getNotifications,
        postNotification,
        postRemote,
        listShares,
        uploadFile,
        displayMJPEG,
        displaySnapshot,
        downloadShare,
        methodNotAllowed,
        notFound,
    };

    constexpr CompanionRoute(Kind kind) : kind_(kind) {}
    static CompanionRoute downloadShare(std::string id);
    // A known path asked with a method it does not take; `allow` lists those it takes
    // ("GET, POST"). Open when every route of the path is.
    static CompanionRoute methodNotAllowed(std::string allow, bool open);

    Kind kind() const { return kind_; }
    // The share id of a `downloadShare` route; empty for every other route.
    const std::string& downloadId() const { return downloadId_; }
    // The Allow field of a `methodNotAllowed` route; empty for every other route.
    const std::string& allowedMethods() const { return allowedMethods_; }

    // False only for the preflight, the portal page, the display viewer, health, and a
    // wrong method on one of their paths.
    bool requiresAuthentication() const;
    // Whether the route reads a request body, whose length it must know beforehand.
    bool takesBody() const;

    friend bool operator==(const CompanionRoute&, const CompanionRoute&) = default;

private:
    Kind kind_;
    std::string downloadId_;
    std::string allowedMethods_;
    bool isOpen_ = false;
};

std::string_view toString(CompanionRoute::Kind kind);

}  // namespace corvane
