// The file bridge: files queued on the desktop for phones to download, and
// files that phones upload into the download folder, verified by SHA-256.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/companion/files/CompanionByteRange.hpp"
#include "core/companion/CompanionConnection.hpp"
#include "core/companion/files/CompanionUploadRequest.hpp"
#include "core/companion/files/CompanionUploadSession.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "kit/foundation/FileNames.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Uploads are received, and downloads read, in pieces of this size at most.
constexpr std::size_t kPieceSize = 262'144;

// An open shared file on its way to one phone, one piece in flight at a time.
struct Download {
    // -1 until a file is opened; the destructor closes only an opened descriptor, so the file
    // stays open until the last callback holding this Download is gone.
    int fd = -1;
    // Counts down by each piece read, from the Content-Length sent in the head, and never goes
    // below zero.
    std::uint64_t remaining = 0;  // of the announced length
    ~Download() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads one piece and sends it. The send's completion callback calls this again, holding both the
// connection and the download, so only one piece is in flight at a time. The chain ends with
// finishAnswer once remaining reaches zero.
void sendNextPiece(const std::shared_ptr<CompanionConnection>& connection, std::shared_ptr<Download> download) {
    if (download->remaining == 0) {
        connection->finishAnswer();
        return;
    }
    // Sized to the smaller of kPieceSize and what is left: with 300,000 bytes remaining, the first
    // piece is 262,144 bytes and the next one 37,856.
    auto piece = std::make_shared<std::string>(std::min<std::uint64_t>(kPieceSize, download->remaining), '\0');
    ssize_t got = 0;
    // A read interrupted by a signal is retried rather than treated as a failure.
    do {
        got = ::read(download->fd, piece->data(), piece->size());
    } while (got < 0 && errno == EINTR);
    // Zero means the file ended early, and a negative value means a read error; both end the
    // answer the same way.
    if (got <= 0) {
        // The file shrank since it was queued: the phone must see an incomplete
        // download rather than wait for bytes that never come.
        connection->closeWithoutAnswer();
        return;
    }
    // read may return fewer bytes than asked for, so the piece is trimmed to what actually
    // arrived.
    piece->resize(static_cast<std::size_t>(got));
    // Never more than announced, even when the file grew since.
    download->remaining -= static_cast<std::uint64_t>(got);
    connection->sendPiece(std::move(piece), [connection, download]() mutable {
        sendNextPiece(connection, std::move(download));
    });
}

// Gives the text of the error code's message for the answer body.
std::string errorText(const std::system_error& error) { return error.code().message(); }

}  // namespace

// ---- shared files ---------------------------------------------------------------------

void LinkCompanionServer::setSharedFiles(std::vector<LinkSharedFileItem> items) {
    // Taken before the loop moves the items out of the vector.
    const std::size_t count = items.size();
    {
        std::lock_guard lock(mutex_);
        // The new list replaces the whole set; when two items share an id, the later one wins
        // through insert_or_assign.
        sharedFiles_.clear();
        for (auto& item : items) {
            // The key is copied first because the item itself is moved into the map on the next
            // line.
            std::string id = item.id;
            sharedFiles_.insert_or_assign(std::move(id), std::move(item));
        }
    }
    // Sent after the lock is released, so the broadcast does not run while mutex_ is held.
    broadcastSSEEvent("shares", nlohmann::json{{"count", count}}.dump());
}

void LinkCompanionServer::serveShares(const Exchange& exchange) {
    std::vector<LinkSharedFileItem> items;
    {
        std::lock_guard lock(mutex_);
        // Copies the items under the lock; sorting and encoding then run on the copy, outside it.
        for (const auto& [_, item] : sharedFiles_) items.push_back(item);
    }
    // Newest first; the stable sort keeps the map's order among items with the same addedAt.
    std::stable_sort(items.begin(), items.end(),
                     [](const LinkSharedFileItem& a, const LinkSharedFileItem& b) { return a.addedAt > b.addedAt; });
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) list.push_back(item.toJSON());
    std::string body;
    try {
        // dump throws on text that is not valid UTF-8, which is answered with a 500.
        body = list.dump();
    } catch (const nlohmann::json::exception&) {
        sendError(exchange, "500 Internal Server Error", "Failed to encode shares");
        return;
    }
    sendRaw(exchange, "200 OK", "application/json; charset=utf-8", body);
}

void LinkCompanionServer::handleSharedFileDownload(const Exchange& exchange) {
    std::optional<LinkSharedFileItem> item;
    {
        std::lock_guard lock(mutex_);
        // The item is copied, so its path stays usable even if setSharedFiles replaces the map
        // meanwhile.
        if (const auto found = sharedFiles_.find(exchange.route.downloadId()); found != sharedFiles_.end()) {
            item = found->second;
        }
    }
    auto download = std::make_shared<Download>();
    // Opened only for a known id; O_CLOEXEC keeps the descriptor out of any child process.
    if (item) download->fd = ::open(item->filePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // An unknown id, a failed open or fstat, and a path that is not a regular file (a directory,
    // say) all get the same 404. The Download destructor closes any descriptor that was opened.
    if (!item || download->fd < 0 || ::fstat(download->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        sendError(exchange, "404 Not Found", "Shared file not found");
        return;
    }
    // Quotes are replaced and CR/LF removed so the name stays one quoted parameter on a single
    // header line.
    std::string name = filenames::sanitize(item->fileName);
    std::replace(name.begin(), name.end(), '"', '_');
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
    // The length announced is the queued sizeBytes, not the fstat size; a negative value becomes
    // 0.
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(item->sizeBytes, 0));
    // The digest names the contents, so it is the file's strong entity tag.
    const std::string etag = item->sha256Hex.empty() ? std::string() : "\"" + item->sha256Hex + "\"";
    auto range = CompanionByteRange{};
    if (const auto* field = exchange.request.header("range")) {
        const auto* ifRange = exchange.request.header("if-range");
        // A range of an older version of the file would splice two versions together.
        if (!ifRange || (!etag.empty() && *ifRange == etag)) range = CompanionByteRange::select(*field, size);
    }
    if (range.kind == CompanionByteRange::Kind::unsatisfiable) {
        sendError(exchange, "416 Range Not Satisfiable", "Requested range not satisfiable",
                  {{"Content-Range", "bytes */" + std::to_string(size)}});
        return;
    }
    const bool isPart = range.kind == CompanionByteRange::Kind::part;
    // Only a partial answer needs a seek; a full one reads from the start of the file.
    if (isPart && ::lseek(download->fd, static_cast<off_t>(range.first), SEEK_SET) < 0) {
        sendError(exchange, "500 Internal Server Error", "Shared file not readable");
        return;
    }
    download->remaining = isPart ? range.length : size;
    std::string head = isPart ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: application/octet-stream\r\n"
            "Content-Length: " + std::to_string(download->remaining) + "\r\n";
    if (isPart) {
        // The last byte is inclusive: first 100 with length 50 gives "bytes 100-149/size".
        head += "Content-Range: bytes " + std::to_string(range.first) + "-" +
                std::to_string(range.first + range.length - 1) + "/" + std::to_string(size) + "\r\n";
    }
    head += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n"
            "X-Corvane-SHA256: " + item->sha256Hex + "\r\n"
            "Accept-Ranges: bytes\r\n";
    if (!etag.empty()) head += "ETag: " + etag + "\r\n";
    // The connection closes after the body, so the phone knows the body is over even if it ends
    // early.
    head += "Connection: close\r\n\r\n";
    const auto connection = exchange.connection;
    // The head goes out first; its completion starts the chain of pieces.
    connection->sendPiece(std::make_shared<const std::string>(std::move(head)), [connection, download]() mutable {
        sendNextPiece(connection, std::move(download));
    });
}

// ---- uploads --------------------------------------------------------------------------

struct LinkCompanionServer::Upload {
    // Each pending callback of one upload holds the Upload through a shared_ptr, which keeps the
    // exchange and the session alive between receives.
    Exchange exchange;
    CompanionUploadRequest request;
    // Null until handleStreamingUpload creates the session in the download directory.
    std::unique_ptr<CompanionUploadSession> session;
};

void LinkCompanionServer::handleStreamingUpload(Exchange exchange) {
    auto parsed = CompanionUploadRequest::parse(exchange.request);
    if (const auto* refusal = std::get_if<CompanionUploadRequest::Refusal>(&parsed)) {
        // A tooLarge refusal gets a 413; any other refusal gets a 411.
        if (*refusal == CompanionUploadRequest::Refusal::tooLarge) {
            sendError(exchange, "413 Payload Too Large", "Upload exceeds 2 GB limit");
        } else {
            sendError(exchange, "411 Length Required", "Upload needs a Content-Length");
        }
        return;
    }
    std::filesystem::path directory;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock so the session uses one consistent directory.
        directory = downloadDirectory_;
    }
    auto upload = std::make_shared<Upload>(Upload{std::move(exchange), std::get<CompanionUploadRequest>(std::move(parsed)), nullptr});
    try {
        upload->session = std::make_unique<CompanionUploadSession>(directory);
    } catch (const std::system_error& error) {
        sendError(upload->exchange, "500 Internal Server Error", errorText(error));
        return;
    }
    std::string_view initial = upload->exchange.initialBody;
    // Bytes that came in with the head are trimmed to the declared length: with expectedBytes 10
    // and 25 initial bytes, only 10 are written.
    initial = initial.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(
                                    static_cast<std::int64_t>(initial.size()), upload->request.expectedBytes)));
    // write returns an error code that is truthy on failure.
    if (const auto error = upload->session->write(initial)) {
        sendError(upload->exchange, "500 Internal Server Error", error.message());
        return;
    }
    const bool expectsContinue = expectsContinuation(upload->exchange);
    upload->exchange.initialBody.clear();
    // A client waiting for the continue answer sends the rest of the body only after it, so
    // receiving starts in that send's completion.
    if (expectsContinue) {
        const auto connection = upload->exchange.connection;
        connection->sendPiece(continueAnswer(), [this, upload]() mutable { continueStreamingUpload(std::move(upload)); });
        return;
    }
    continueStreamingUpload(std::move(upload));
}

void LinkCompanionServer::continueStreamingUpload(std::shared_ptr<Upload> upload) {
    // What is still owed of the declared length.
    const auto left = upload->request.expectedBytes - upload->session->receivedBytes();
    if (left <= 0) {
        finalizeUpload(std::move(upload));
        return;
    }
    const auto connection = upload->exchange.connection;
    // Never asks for more than remains, or more than kPieceSize, so no bytes past the body are
    // read.
    connection->receiveSome(static_cast<std::size_t>(std::min<std::int64_t>(left, kPieceSize)),
                            [this, upload](CompanionConnection::Received received, std::string_view bytes) mutable {
        switch (received) {
        case CompanionConnection::Received::failed:
            // The connection is gone; the session removes the temporary file.
            return;
        case CompanionConnection::Received::peerFinished:
            // A peer that stops sending early is reported as an incomplete upload by
            // finalizeUpload.
            finalizeUpload(std::move(upload));
            return;
        case CompanionConnection::Received::bytes:
            break;
        }
        // A failed write answers 500 and stops the chain, because no further receive is started.
        if (upload->session->write(bytes)) {
            sendError(upload->exchange, "500 Internal Server Error", "Disk write failed");
            return;
        }
        continueStreamingUpload(std::move(upload));
    });
}

void LinkCompanionServer::finalizeUpload(std::shared_ptr<Upload> upload) {
    auto& session = *upload->session;
    const Exchange& exchange = upload->exchange;
    // close returns a truthy error when flushing or closing the file fails.
    if (session.close()) {
        sendError(exchange, "500 Internal Server Error", "Disk write failed");
        return;
    }
    const auto received = session.receivedBytes();
    const auto expected = upload->request.expectedBytes;
    if (received < expected) {
        // For example "Incomplete upload: 700 of 1000 bytes".
        sendError(exchange, "400 Bad Request",
                  "Incomplete upload: " + std::to_string(received) + " of " + std::to_string(expected) + " bytes");
        return;
    }
    const std::string actual = session.finishDigest();
    const auto& expectedDigest = upload->request.expectedSHA256;
    // With no digest supplied, the file is kept unverified and "verified" is false in the answer.
    if (expectedDigest && *expectedDigest != actual) {
        sendJSON(exchange, "422 Unprocessable Entity",
                 {{"error", "SHA-256 mismatch"}, {"expected", *expectedDigest}, {"actual", actual}});
        return;
    }
    std::filesystem::path placed;
    try {
        placed = session.keepAs(upload->request.fileName);
    } catch (const std::system_error& error) {
        sendError(exchange, "500 Internal Server Error", errorText(error));
        return;
    }
    // The name is taken from the path keepAs returned, not from the request, so the record and the
    // answer report where the file actually went.
    const std::string fileName = placed.filename().string();
    const LinkFileTransferRecord record(Uuid::random(), fileName, placed.string(), received, upload->request.sender,
                                        TransferDirection::phoneToMac, actual, expectedDigest.has_value(),
                                        std::chrono::system_clock::now());
    std::function<void(const LinkFileTransferRecord&)> onFileUploaded;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called only after it is released.
        onFileUploaded = callbacks_.onFileUploaded;
    }
    if (onFileUploaded) onFileUploaded(record);
    sendJSON(exchange, "200 OK",
             {{"status", "ok"},
              {"fileName", fileName},
              {"bytes", received},
              {"sha256", actual},
              {"verified", expectedDigest.has_value()}});
}

}  // namespace corvane
