#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/companion/CompanionExchange.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSharedFileItem.hpp"

namespace corvane {

class CompanionRouteTable;

// The file bridge: files queued on the desktop for phones to download (with
// ranges), and files phones upload into the download folder, verified by
// SHA-256. Thread-safe.
class CompanionFiles {
public:
    // What the feature tells its owner; called outside the feature's lock.
    struct Reports {
        // An upload was stored under its final name.
        std::function<void(const LinkFileTransferRecord&)> uploaded;
        // An event for the open event streams; `payloadJSON` is one line of JSON.
        std::function<void(std::string_view name, std::string_view payloadJSON)> publish;
    };

    CompanionFiles(std::filesystem::path downloadDirectory, Reports reports);

    // GET "/api/v1/shares", GET "/api/v1/shares/<id>", POST "/api/v1/upload".
    void registerRoutes(CompanionRouteTable& routes);
    // Replaces the files offered to phones (each id at most once) and tells the event streams.
    void setShared(std::vector<LinkSharedFileItem> items);
    std::size_t sharedCount() const;
    void setDownloadDirectory(std::filesystem::path directory);
    // Removes the partial uploads that an earlier run cut short (crash, kill -9); returns how many.
    std::size_t removeLeftoverUploads() const;

private:
    struct Upload;

    void serveShares(const CompanionExchange& exchange) const;
    void serveDownload(const CompanionExchange& exchange) const;
    void receiveUpload(CompanionExchange exchange);
    void continueUpload(std::shared_ptr<Upload> upload);
    void finishUpload(std::shared_ptr<Upload> upload);

    const Reports reports_;
    mutable std::mutex mutex_;
    std::filesystem::path downloadDirectory_;
    std::unordered_map<std::string, LinkSharedFileItem> shared_;  // by id
};

}  // namespace corvane
