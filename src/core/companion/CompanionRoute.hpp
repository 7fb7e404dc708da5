#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The endpoint one request is for. Only a download carries a payload: the
// share id taken from the rest of its path.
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
        notFound,
    };

    constexpr CompanionRoute(Kind kind) : kind_(kind) {}
    static CompanionRoute downloadShare(std::string id);

    Kind kind() const { return kind_; }
    // The share id of a `downloadShare` route; empty for every other route.
    const std::string& downloadId() const { return downloadId_; }

    // False only for the preflight, the portal page, the display viewer and health.
    bool requiresAuthentication() const;

    friend bool operator==(const CompanionRoute&, const CompanionRoute&) = default;

private:
    Kind kind_;
    std::string downloadId_;
};

std::string_view toString(CompanionRoute::Kind kind);

}  // namespace corvane
