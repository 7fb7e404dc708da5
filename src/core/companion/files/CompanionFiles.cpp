/*
 * Serves the desktop's shared files to phones and stores phone uploads in a download directory.
 * setShared swaps in an id-keyed share map under the mutex. A listing copies that map out and
 * sorts it; a download opens the file, honours one byte range and writes its own answer head. It
 * then streams the file one piece at a time, each piece sent from the previous piece's completion.
 * An upload writes any body bytes already read into a session, may answer 100 Continue, then
 * receives pieces until the announced length or the peer's end. It finishes by checking length and
 * digest before keeping the file.
 */
#include "core/companion/files/CompanionFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/companion/files/CompanionByteRange.hpp"
#include "core/companion/CompanionConnection.hpp"
#include "core/companion/CompanionRouteTable.hpp"
#include "core/companion/files/CompanionUploadRequest.hpp"
#include "core/companion/files/CompanionUploadSession.hpp"
#include "kit/foundation/FileNames.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Uploads are received, and downloads read, in pieces of this size at most.
constexpr std::size_t kPieceSize = 262'144;

// An open shared file on its way to one phone, one piece in flight at a time.
struct Download {
    // Owned by a shared_ptr that each send completion captures, so the descriptor closes once the
    // last completion lets go of it.
    int fd = -1;
    std::uint64_t remaining = 0;  // of the announced length
    ~Download() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to one piece from the file's current offset and sends it, calling itself again from the
// send completion. It finishes the answer once `remaining` reaches zero, so one download never has
// more than one piece in flight.
void sendNextPiece(const std::shared_ptr<CompanionConnection>& connection, std::shared_ptr<Download> download) {
    if (download->remaining == 0) {
        connection->finishAnswer();
        return;
    }
    // The smaller of the piece size and what is left: 300000 announced bytes go out as 262144 and
    // then 37856.
    auto piece = std::make_shared<std::string>(std::min<std::uint64_t>(kPieceSize, download->remaining), '\0');
    ssize_t got = 0;
    // Retried on EINTR only; a short read is sent as it is, and the rest follows in later pieces.
    do {
        got = ::read(download->fd, piece->data(), piece->size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The file shrank since it was queued: the phone must see an incomplete
        // download rather than wait for bytes that never come.
        connection->closeWithoutAnswer();
        return;
    }
    piece->resize(static_cast<std::size_t>(got));
    // Never more than announced, even when the file grew since.
    download->remaining -= static_cast<std::uint64_t>(got);
    connection->sendPiece(std::move(piece), [connection, download]() mutable {
        sendNextPiece(connection, std::move(download));
    });
}

std::string errorText(const std::system_error& error) { return error.code().message(); }

}  // namespace

// ---- shared files ---------------------------------------------------------------------

CompanionFiles::CompanionFiles(std::filesystem::path downloadDirectory, Reports reports)
    : reports_(std::move(reports)), downloadDirectory_(std::move(downloadDirectory)) {}

void CompanionFiles::registerRoutes(CompanionRouteTable& routes) {
    using Kind = CompanionRoute::Kind;
    routes.add(Kind::listShares, [this](CompanionExchange exchange) { serveShares(exchange); });
    routes.add(Kind::downloadShare, [this](CompanionExchange exchange) { serveDownload(exchange); });
    routes.add(Kind::uploadFile, [this](CompanionExchange exchange) { receiveUpload(std::move(exchange)); });
}

void CompanionFiles::setShared(std::vector<LinkSharedFileItem> items) {
    // Items sharing an id keep only the last one, so the published count (items given) can be
    // larger than the map.
    const std::size_t count = items.size();
    std::unordered_map<std::string, LinkSharedFileItem> byId;
    for (auto& item : items) {
        std::string id = item.id;
        byId.insert_or_assign(std::move(id), std::move(item));
    }
    {
        std::lock_guard lock(mutex_);
        // The map is built outside the lock and swapped in; the old map is destroyed with byId
        // after the lock is released.
        shared_.swap(byId);
    }
    reports_.publish("shares", nlohmann::json{{"count", count}}.dump());
}

std::size_t CompanionFiles::sharedCount() const {
    std::lock_guard lock(mutex_);
    return shared_.size();
}

void CompanionFiles::setDownloadDirectory(std::filesystem::path directory) {
    std::lock_guard lock(mutex_);
    downloadDirectory_ = std::move(directory);
}

std::size_t CompanionFiles::removeLeftoverUploads() const {
    std::filesystem::path directory;
    {
        std::lock_guard lock(mutex_);
        directory = downloadDirectory_;
    }
    // Only the directory is read under the lock; the file work in removeLeftovers runs outside it.
    return CompanionUploadSession::removeLeftovers(directory, CompanionUploadSession::processStart());
}

void CompanionFiles::serveShares(const CompanionExchange& exchange) const {
    std::vector<LinkSharedFileItem> items;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [_, item] : shared_) items.push_back(item);
    }
    // Newest addedAt first.
    std::stable_sort(items.begin(), items.end(),
                     [](const LinkSharedFileItem& a, const LinkSharedFileItem& b) { return a.addedAt > b.addedAt; });
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) list.push_back(item.toJSON());
    std::string body;
    // dump throws on invalid UTF-8 in a member; that becomes a 500 instead of an exception leaving
    // the handler.
    try {
        body = list.dump();
    } catch (const nlohmann::json::exception&) {
        exchange.answerError("500 Internal Server Error", "Failed to encode shares");
        return;
    }
    exchange.answerRaw("200 OK", "application/json; charset=utf-8", body);
}

void CompanionFiles::serveDownload(const CompanionExchange& exchange) const {
    std::optional<LinkSharedFileItem> item;
    {
        std::lock_guard lock(mutex_);
        // The item is copied out so that opening and reading the file happen outside the lock.
        if (const auto found = shared_.find(exchange.route.downloadId()); found != shared_.end()) {
            item = found->second;
        }
    }
    auto download = std::make_shared<Download>();
    if (item) download->fd = ::open(item->filePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // An unknown id, a file that cannot be opened, or one that is not a regular file all answer
    // 404; the Download's destructor closes a descriptor opened here.
    if (!item || download->fd < 0 || ::fstat(download->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        exchange.answerError("404 Not Found", "Shared file not found");
        return;
    }
    // Quotes become underscores and CR and LF are dropped, so the name can end neither the quoted
    // filename nor the header line.
    std::string name = filenames::sanitize(item->fileName);
    std::replace(name.begin(), name.end(), '"', '_');
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
    // The announced size is the share item's recorded size, not the fstat size; a negative value
    // counts as 0.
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
        exchange.answerError("416 Range Not Satisfiable", "Requested range not satisfiable",
                  {{"Content-Range", "bytes */" + std::to_string(size)}});
        return;
    }
    const bool isPart = range.kind == CompanionByteRange::Kind::part;
    // The file's offset moves to the range start; sendNextPiece reads sequentially from there.
    if (isPart && ::lseek(download->fd, static_cast<off_t>(range.first), SEEK_SET) < 0) {
        exchange.answerError("500 Internal Server Error", "Shared file not readable");
        return;
    }
    // A part announces its range length, anything else the recorded size; sendNextPiece never
    // sends more than this.
    download->remaining = isPart ? range.length : size;
    std::string head = isPart ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: application/octet-stream\r\n"
            "Content-Length: " + std::to_string(download->remaining) + "\r\n";
    if (isPart) {
        // The end is inclusive: first 500 and length 500 give "bytes 500-999/1000".
        head += "Content-Range: bytes " + std::to_string(range.first) + "-" +
                std::to_string(range.first + range.length - 1) + "/" + std::to_string(size) + "\r\n";
    }
    head += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n"
            "X-Corvane-SHA256: " + item->sha256Hex + "\r\n"
            "Accept-Ranges: bytes\r\n";
    if (!etag.empty()) head += "ETag: " + etag + "\r\n";
    head += "Connection: close\r\n\r\n";
    const auto connection = exchange.connection;
    // The head goes out as the first piece, and its completion starts the file pieces.
    connection->sendPiece(std::make_shared<const std::string>(std::move(head)), [connection, download]() mutable {
        sendNextPiece(connection, std::move(download));
    });
}

// ---- uploads --------------------------------------------------------------------------

struct CompanionFiles::Upload {
    // The exchange, the parsed request and the session travel in one shared_ptr that each
    // completion captures, which keeps them alive across receives.
    CompanionExchange exchange;
    CompanionUploadRequest request;
    // Stays null until the session has been constructed.
    std::unique_ptr<CompanionUploadSession> session;
};

void CompanionFiles::receiveUpload(CompanionExchange exchange) {
    auto parsed = CompanionUploadRequest::parse(exchange.request);
    // Only tooLarge gets 413; every other refusal is answered as 411.
    if (const auto* refusal = std::get_if<CompanionUploadRequest::Refusal>(&parsed)) {
        if (*refusal == CompanionUploadRequest::Refusal::tooLarge) {
            exchange.answerError("413 Payload Too Large", "Upload exceeds 2 GB limit");
        } else {
            exchange.answerError("411 Length Required", "Upload needs a Content-Length");
        }
        return;
    }
    std::filesystem::path directory;
    {
        std::lock_guard lock(mutex_);
        directory = downloadDirectory_;
    }
    auto upload = std::make_shared<Upload>(Upload{std::move(exchange), std::get<CompanionUploadRequest>(std::move(parsed)), nullptr});
    try {
        // A session that cannot be constructed throws system_error, which is answered as a 500
        // carrying its message.
        upload->session = std::make_unique<CompanionUploadSession>(directory);
    } catch (const std::system_error& error) {
        upload->exchange.answerError("500 Internal Server Error", errorText(error));
        return;
    }
    std::string_view initial = upload->exchange.initialBody;
    // Body bytes read together with the head count toward the upload, cut to the announced length:
    // 100 bytes already read for an expected 60 writes only 60.
    initial = initial.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(
                                    static_cast<std::int64_t>(initial.size()), upload->request.expectedBytes)));
    if (const auto error = upload->session->write(initial)) {
        upload->exchange.answerError("500 Internal Server Error", error.message());
        return;
    }
    // Read before initialBody is cleared; the cleared bytes have already been written to the
    // session.
    const bool expectsContinue = upload->exchange.expectsContinuation();
    upload->exchange.initialBody.clear();
    // When the client waits for 100 Continue, receiving starts only from that answer's send
    // completion.
    if (expectsContinue) {
        const auto connection = upload->exchange.connection;
        connection->sendPiece(CompanionExchange::continueAnswer(), [this, upload]() mutable { continueUpload(std::move(upload)); });
        return;
    }
    continueUpload(std::move(upload));
}

void CompanionFiles::continueUpload(std::shared_ptr<Upload> upload) {
    const auto left = upload->request.expectedBytes - upload->session->receivedBytes();
    // Nothing left means the upload is done without a further receive.
    if (left <= 0) {
        finishUpload(std::move(upload));
        return;
    }
    const auto connection = upload->exchange.connection;
    // Asks for at most one piece and no more than is left: 300000 left first asks for 262144.
    connection->receiveSome(static_cast<std::size_t>(std::min<std::int64_t>(left, kPieceSize)),
                            [this, upload](CompanionConnection::Received received, std::string_view bytes) mutable {
        switch (received) {
        case CompanionConnection::Received::failed:
            // The connection is gone; the session removes the temporary file.
            return;
        case CompanionConnection::Received::peerFinished:
            // A peer that ends early still goes through finishUpload, which answers the shortfall
            // with 400.
            finishUpload(std::move(upload));
            return;
        case CompanionConnection::Received::bytes:
            break;
        }
        // A write that reports an error stops the upload with 500, and no further receive is
        // scheduled.
        if (upload->session->write(bytes)) {
            upload->exchange.answerError("500 Internal Server Error", "Disk write failed");
            return;
        }
        // Each completion schedules the next receive, so one upload has a single receive
        // outstanding at a time.
        continueUpload(std::move(upload));
    });
}

void CompanionFiles::finishUpload(std::shared_ptr<Upload> upload) {
    auto& session = *upload->session;
    const CompanionExchange& exchange = upload->exchange;
    // Closing comes first; if it fails, the answer is 500 before the length or the digest is
    // looked at.
    if (session.close()) {
        exchange.answerError("500 Internal Server Error", "Disk write failed");
        return;
    }
    const auto received = session.receivedBytes();
    const auto expected = upload->request.expectedBytes;
    // Only a shortfall is refused: the initial bytes are cut and each receive asks for no more
    // than is left.
    if (received < expected) {
        exchange.answerError("400 Bad Request",
                  "Incomplete upload: " + std::to_string(received) + " of " + std::to_string(expected) + " bytes");
        return;
    }
    const std::string actual = session.finishDigest();
    const auto& expectedDigest = upload->request.expectedSHA256;
    // Without an expected digest the upload is kept unverified; on a mismatch the answer is 422
    // with both digests, and keepAs is never reached.
    if (expectedDigest && *expectedDigest != actual) {
        exchange.answerJSON("422 Unprocessable Entity",
                 {{"error", "SHA-256 mismatch"}, {"expected", *expectedDigest}, {"actual", actual}});
        return;
    }
    std::filesystem::path placed;
    try {
        // The answer and the record use the name of the file that keepAs placed, which may differ
        // from the requested name.
        placed = session.keepAs(upload->request.fileName);
    } catch (const std::system_error& error) {
        exchange.answerError("500 Internal Server Error", errorText(error));
        return;
    }
    const std::string fileName = placed.filename().string();
    const LinkFileTransferRecord record(Uuid::random(), fileName, placed.string(), received, upload->request.sender,
                                        TransferDirection::phoneToMac, actual, expectedDigest.has_value(),
                                        std::chrono::system_clock::now());
    // The owner hears of the upload before the 200 answer is written.
    reports_.uploaded(record);
    exchange.answerJSON("200 OK",
             {{"status", "ok"},
              {"fileName", fileName},
              {"bytes", received},
              {"sha256", actual},
              {"verified", expectedDigest.has_value()}});
}

}  // namespace corvane
