// The file bridge over real sockets: uploads into the download folder with
// their verification and every refusal, the share list and downloads.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionServerFixture.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "kit/TempDir.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Parses with exceptions off, so a body that isn't JSON becomes a discarded value. That value
// fails the comparison it is used in rather than aborting the test.
nlohmann::json jsonBody(const RawAnswer& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

// Builds an authenticated upload head. Each header passed in must end in CRLF, and the final CRLF
// closes the head so the body can follow directly.
std::string uploadHead(std::string_view headers) {
    return "POST /api/v1/upload HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nX-Corvane-Device: Pixel\r\n" + std::string(headers) +
           "\r\n";
}

// Content-Length here always matches the body. Tests that need a wrong or missing length build the
// request from uploadHead and call roundTrip themselves.
RawAnswer upload(std::uint16_t port, const std::string& body, std::string_view headers = {}) {
    return roundTrip(port, uploadHead("Content-Length: " + std::to_string(body.size()) + "\r\n" + std::string(headers)) +
                               body);
}

// Reads the whole file as bytes; a missing file yields an empty string rather than an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileBridgeTest : public CompanionServerTest {
protected:
    // Uploads land in this folder under the fixture's scratch directory.
    fs::path downloads() const { return scratch_ / "downloads"; }

    // Names in the download folder, hidden ones included.
    std::vector<std::string> stored() const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload makes a folder not yet created read as empty instead of
        // throwing.
        for (const auto& entry : fs::directory_iterator(downloads(), ec)) names.push_back(entry.path().filename());
        // Sorted so lists compare equal whatever the directory order; expected lists must be
        // sorted too.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Waits (bounded) until the download folder holds exactly `names`.
    void expectStored(const std::vector<std::string>& names) {
        // Up to 200 polls of 10 ms, about two seconds, so files created or removed after the
        // answer was read are still seen.
        for (int i = 0; i < 200 && stored() != names; ++i) std::this_thread::sleep_for(10ms);
        // Checked once more so a timeout reports the difference.
        EXPECT_EQ(stored(), names);
    }
};

// ---- uploads --------------------------------------------------------------------------

TEST_F(FileBridgeTest, StoresAVerifiedUploadAndReportsIt) {
    startServer();
    const std::string body = "photo bytes";
    // Lowercase hex. It is sent uppercased below, so digest matching ignores hex case while the
    // answer echoes the lowercase form.
    const std::string digest = QuorChecksum::sha256Hex(body);
    // Filename and sender are percent-encoded; %20 must come back as a space in the stored name
    // and in the JSON.
    const auto answer = upload(port_, body,
                               "X-Corvane-Filename: holiday%20photo.jpg\r\nX-Corvane-Sender: Ay%C5%9Fe\r\n"
                               "X-Corvane-Sha256: " + text::asciiUpper(digest) + "\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    // verified is true because a digest header was sent and matched; the empty upload further down
    // shows false without one.
    EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"status", "ok"},
                                                {"fileName", "holiday photo.jpg"},
                                                {"bytes", body.size()},
                                                {"sha256", digest},
                                                {"verified", true}}));
    EXPECT_EQ(readFile(downloads() / "holiday photo.jpg"), body);
    // Exactly one transfer record, with the decoded sender and a local path inside the download
    // folder.
    const auto records = uploads();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fileName, "holiday photo.jpg");
    EXPECT_EQ(records[0].localPath, (downloads() / "holiday photo.jpg").string());
    EXPECT_EQ(records[0].senderOrTarget, "Ayşe");
    EXPECT_EQ(records[0].direction, TransferDirection::phoneToMac);
    EXPECT_EQ(records[0].sha256Hex, digest);
    EXPECT_TRUE(records[0].verifiedMatch);
    EXPECT_EQ(records[0].sizeBytes, static_cast<std::int64_t>(body.size()));
}

TEST_F(FileBridgeTest, NamesLandInsideTheFolderAndNeverReplaceAFile) {
    startServer();
    // Cases run in order. The first two both fall back to the default name, so the second gets a "
    // (1)" suffix instead of replacing the first.
    const struct {
        std::string header;  // "" for none
        std::string stored;
    } cases[] = {
        {"", "phone-upload.bin"},
        {"", "phone-upload (1).bin"},
        {"..%2F..%2Fetc%2Fpasswd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"a%00b%01c.txt", "a_b_c.txt"},
        {"%zz.txt", "%zz.txt"},
        {"...", "corvane-file.bin"},
        {"x..y.txt", "x_y.txt"},
        {"%C3%A9t%C3%A9.txt", "été.txt"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // An empty header entry means no X-Corvane-Filename field at all.
        const auto answer = upload(port_, "data", c.header.empty() ? "" : "X-Corvane-Filename: " + c.header + "\r\n");
        EXPECT_EQ(answer.status, "200 OK") << c.header;
        EXPECT_EQ(jsonBody(answer)["fileName"], c.stored) << c.header;
        expected.push_back(c.stored);
    }
    // A 304-character name: the stem is cut to 236 characters and .txt is kept, 240 in all.
    const auto longAnswer = upload(port_, "data", "X-Corvane-Filename: " + std::string(300, 'n') + ".txt\r\n");
    EXPECT_EQ(longAnswer.status, "200 OK");
    const std::string longName = jsonBody(longAnswer)["fileName"];
    EXPECT_TRUE(fs::exists(downloads() / longName)) << longName;
    EXPECT_EQ(longName, std::string(236, 'n') + ".txt");
    expected.push_back(longName);
    std::sort(expected.begin(), expected.end());
    // The exact listing, hidden entries included, shows nothing else was left in the folder.
    expectStored(expected);
    // The traversal names created nothing beside the download folder.
    EXPECT_FALSE(fs::exists(scratch_ / "etc"));
}

TEST_F(FileBridgeTest, UploadsOfOneNameFinishingTogetherAreAllKept) {
    startServer();
    std::vector<std::future<std::string>> answers;
    // Eight uploads of same.txt run at once on their own threads. Their bodies differ, so the
    // contents set can show that none overwrote another.
    for (int i = 0; i < 8; ++i) {
        // i is captured by value so each task keeps its own body.
        answers.push_back(std::async(std::launch::async, [this, i] {
            return upload(port_, "copy " + std::to_string(i), "X-Corvane-Filename: same.txt\r\n").status;
        }));
    }
    for (auto& answer : answers) EXPECT_EQ(answer.get(), "200 OK");
    // Read after every answer arrived; eight names and eight distinct contents mean each upload
    // got its own file.
    const auto names = stored();
    EXPECT_EQ(names.size(), 8u);
    std::set<std::string> contents;
    for (const auto& name : names) contents.insert(readFile(downloads() / name));
    EXPECT_EQ(contents.size(), 8u);
}

TEST_F(FileBridgeTest, DigestAndLengthRefusalsLeaveNoFile) {
    startServer();
    const std::string body = "0123456789";
    const std::string actual = QuorChecksum::sha256Hex(body);
    // Each refusal answers JSON naming the reason. A wrong digest echoes expected and actual, even
    // when the expected text isn't hex. Chunked framing without a length gets 411. Declaring
    // 2147483649 bytes, one past 2^31, gets 413 with no body sent.
    const struct {
        std::string request;
        std::string status;
        nlohmann::json answer;
    } cases[] = {
        {uploadHead("Content-Length: 10\r\nX-Corvane-Sha256: " + std::string(64, 'a') + "\r\n") + body,
         "422 Unprocessable Entity",
         {{"error", "SHA-256 mismatch"}, {"expected", std::string(64, 'a')}, {"actual", actual}}},
        {uploadHead("Content-Length: 10\r\nX-Corvane-Sha256: not-a-digest\r\n") + body, "422 Unprocessable Entity",
         {{"error", "SHA-256 mismatch"}, {"expected", "not-a-digest"}, {"actual", actual}}},
        {uploadHead("Transfer-Encoding: chunked\r\n") + "a\r\n0123456789\r\n0\r\n\r\n", "411 Length Required",
         {{"error", "Upload needs a Content-Length"}}},
        {uploadHead("Content-Length: 2147483649\r\n"), "413 Payload Too Large", {{"error", "Upload exceeds 2 GB limit"}}},
    };
    for (const auto& c : cases) {
        const auto answer = roundTrip(port_, c.request);
        EXPECT_EQ(answer.status, c.status) << c.request;
        EXPECT_EQ(jsonBody(answer), c.answer) << answer.body;
    }
    // Refused bodies leave no file, hidden ones included, and no transfer record.
    expectStored({});
    EXPECT_TRUE(uploads().empty());
}

TEST_F(FileBridgeTest, EmptyAndOverlongBodiesStoreExactlyTheDeclaredBytes) {
    startServer();
    // A zero-length body is stored empty with the digest of the empty string. It is not verified,
    // since no digest header was sent.
    const auto empty = roundTrip(port_, uploadHead("Content-Length: 0\r\nX-Corvane-Filename: empty.txt\r\n"));
    EXPECT_EQ(empty.status, "200 OK");
    EXPECT_EQ(jsonBody(empty)["sha256"], QuorChecksum::sha256Hex(""));
    EXPECT_EQ(jsonBody(empty)["verified"], false);
    // Five declared bytes followed by extra ones: only 12345 is hashed and written.
    const auto cut = roundTrip(port_, uploadHead("Content-Length: 5\r\nX-Corvane-Filename: cut.txt\r\n") + "12345EXTRA");
    EXPECT_EQ(jsonBody(cut)["sha256"], QuorChecksum::sha256Hex("12345"));
    expectStored({"cut.txt", "empty.txt"});
    EXPECT_EQ(readFile(downloads() / "cut.txt"), "12345");
}

TEST_F(FileBridgeTest, BodyThatStopsEarlyOrIsResetLeavesNoFile) {
    startServer();
    {
        TestConnection connection(port_);
        // Sends 1000 of the 5000 declared bytes, then half-closes. The server sees end of input
        // while the answer can still be read.
        connection.send(uploadHead("Content-Length: 5000\r\n") + std::string(1000, 'x'));
        connection.shutdownSending();
        const auto answer = connection.receiveAll();
        EXPECT_EQ(answer.status, "400 Bad Request");
        // The error reports the received and declared counts.
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", "Incomplete upload: 1000 of 5000 bytes"}}));
    }
    expectStored({});
    {
        TestConnection connection(port_);
        // Sends 300000 of 5000000 bytes, then resets after 100 ms, mid-body. No answer is read;
        // only the folder is checked.
        connection.send(uploadHead("Content-Length: 5000000\r\n") + std::string(300'000, 'x'));
        std::this_thread::sleep_for(100ms);
        connection.resetNow();
    }
    expectStored({});
    EXPECT_TRUE(uploads().empty());
}

TEST_F(FileBridgeTest, AFailedDiskWriteAnswersAndLeavesNoFile) {
    startServer();
    // Files of this process may not grow past 1 MiB: writes beyond fail as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // 1 << 20 is 1048576 bytes; the 3 MiB upload below crosses it.
    limited.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const auto answer = upload(port_, std::string(3 << 20, 'z'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(answer.status, "500 Internal Server Error");
    EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", "Disk write failed"}}));
    expectStored({});
}

TEST_F(FileBridgeTest, UploadsNeedCredentials) {
    startServer();
    // Without the pin header the upload is refused and nothing is stored.
    EXPECT_EQ(roundTrip(port_, "POST /api/v1/upload HTTP/1.1\r\nContent-Length: 4\r\n\r\ndata").status,
              "401 Unauthorized");
    expectStored({});
}

// ---- shares and downloads --------------------------------------------------------------

TEST_F(FileBridgeTest, ShareListIsNewestFirstAndCountedOnTheStreamAndStatus) {
    startServer();
    // The event stream is opened first so the shares event caused by setSharedFiles below is seen.
    TestConnection stream(port_);
    stream.send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
    // Reads exactly the stream head's length, within 5 s, before anything else can arrive.
    ASSERT_EQ(stream.receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());
    const auto now = std::chrono::system_clock::now();
    // Each item gets an id, display name, path, size, digest (empty here) and time. old.txt is an
    // hour older, so it lists second.
    server_->setSharedFiles({LinkSharedFileItem("aaaaaaaaaaaa", "old.txt", "/tmp/old.txt", 3, "", now - 1h),
                             LinkSharedFileItem("bbbbbbbbbbbb", "new.txt", "/tmp/new.txt", 4, "", now)});
    // A single event carries the new count.
    EXPECT_EQ(stream.receiveUntil("\n\n", 5s), "event: shares\ndata: {\"count\":2}\n\n");
    const auto list = jsonBody(get(port_, "/api/v1/shares", kPINHeader));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "bbbbbbbbbbbb");
    EXPECT_EQ(list[0]["filePath"], "/tmp/new.txt");
    EXPECT_EQ(list[1]["id"], "aaaaaaaaaaaa");
    // Status reports the same count as the list.
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/status", kPINHeader))["sharedFileCount"], 2);
}

TEST_F(FileBridgeTest, DownloadSendsTheAnnouncedBytesWithTheDigest) {
    startServer();
    TempDir files;
    const std::string contents(600'000, 'q');
    // 600000 bytes on disk, announced with the same size and their digest.
    const auto path = files.write("report.pdf", contents);
    server_->setSharedFiles({LinkSharedFileItem("0123456789ab", "my \"report\".pdf", path.string(), 600'000,
                                                QuorChecksum::sha256Hex(contents), std::chrono::system_clock::now())});
    const auto answer = get(port_, "/api/v1/download/0123456789ab", kPINHeader);
    // Compares the head byte for byte up to the blank line. Quotes in the display name become _ in
    // Content-Disposition. The digest appears both as X-Corvane-SHA256 and as the quoted ETag, and
    // the connection closes after the body.
    EXPECT_EQ(answer.bytes.substr(0, answer.bytes.find("\r\n\r\n") + 4),
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 600000\r\n"
              "Content-Disposition: attachment; filename=\"my _report_.pdf\"\r\n"
              "X-Corvane-SHA256: " + QuorChecksum::sha256Hex(contents) + "\r\nAccept-Ranges: bytes\r\n"
              "ETag: \"" + QuorChecksum::sha256Hex(contents) + "\"\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.body, contents);
    // The body ends with an orderly close, not a reset.
    EXPECT_TRUE(answer.closed);
    EXPECT_FALSE(answer.reset);

    // First an unknown id, then the known id after its file was removed; both give the same 404.
    for (const char* target : {"/api/v1/download/ffffffffffff", "/api/v1/download/0123456789ab"}) {
        // The removal happens just before the second request.
        if (std::string(target).ends_with("ab")) fs::remove(path);
        const auto missing = get(port_, target, kPINHeader);
        EXPECT_EQ(missing.status, "404 Not Found") << target;
        EXPECT_EQ(jsonBody(missing), (nlohmann::json{{"error", "Shared file not found"}}));
    }
}

TEST_F(FileBridgeTest, AFileThatChangedSinceItWasQueuedIsNeverSentBeyondItsLength) {
    startServer();
    TempDir files;
    // 400000 bytes on disk but announced as 300000.
    const auto grown = files.write("grown.bin", std::string(400'000, 'g'));
    // 1000 bytes on disk but announced as 5000.
    const auto shrunk = files.write("shrunk.bin", std::string(1000, 's'));
    const auto now = std::chrono::system_clock::now();
    server_->setSharedFiles({LinkSharedFileItem("111111111111", "grown.bin", grown.string(), 300'000, "", now),
                             LinkSharedFileItem("222222222222", "shrunk.bin", shrunk.string(), 5000, "", now)});
    const auto longer = get(port_, "/api/v1/download/111111111111", kPINHeader);
    EXPECT_EQ(longer.status, "200 OK");
    // Only the announced 300000 bytes are sent, not the growth beyond them.
    EXPECT_EQ(longer.body, std::string(300'000, 'g'));
    EXPECT_TRUE(longer.closed);
    const auto shorter = get(port_, "/api/v1/download/222222222222", kPINHeader);
    // The head still announces 5000. The body stops at the 1000 bytes on disk and the connection
    // closes, so the client sees a short body.
    EXPECT_EQ(shorter.headers.at("content-length"), "5000");
    EXPECT_EQ(shorter.body, std::string(1000, 's'));
    EXPECT_TRUE(shorter.closed);
}

TEST_F(FileBridgeTest, BodyFramingThatCannotBeTrustedIsRefusedAndStoresNothing) {
    startServer();
    // Clipboard posts go through the same framing checks but answer with their own messages.
    const std::string clipboardHead = "POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n";
    // An overflowing Content-Length counts as too large. Two Content-Length fields conflict even
    // when equal, as does Content-Length with chunked. The clipboard refuses chunked with 411.
    const struct {
        std::string request;
        std::string status;
        std::string error;
    } cases[] = {
        {uploadHead("Content-Length: 99999999999999999999\r\n") + "data", "413 Payload Too Large",
         "Upload exceeds 2 GB limit"},
        {uploadHead("Content-Length: 4\r\nContent-Length: 4\r\n") + "data", "400 Bad Request",
         "Conflicting Content-Length or Transfer-Encoding"},
        {uploadHead("Content-Length: 4\r\nContent-Length: 0\r\n") + "data", "400 Bad Request",
         "Conflicting Content-Length or Transfer-Encoding"},
        {uploadHead("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n") + "4\r\ndata\r\n0\r\n\r\n",
         "400 Bad Request", "Conflicting Content-Length or Transfer-Encoding"},
        {clipboardHead + "Transfer-Encoding: chunked\r\n\r\n" + "c\r\n{\"text\":\"a\"}\r\n0\r\n\r\n",
         "411 Length Required", "Content-Length required"},
        {clipboardHead + "Content-Length: 99999999999999999999\r\n\r\n{\"text\":\"a\"}", "413 Payload Too Large",
         "Request body too large"},
    };
    for (const auto& c : cases) {
        const auto answer = roundTrip(port_, c.request);
        EXPECT_EQ(answer.status, c.status) << c.request;
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", c.error}})) << answer.body;
    }
    // None of these refusals stores an upload or a clipboard entry.
    expectStored({});
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(clipboards().empty());
}

TEST_F(FileBridgeTest, UploadsThatAskToWaitAreToldToContinue) {
    startServer();
    TestConnection connection(port_);
    // Sends the head only, with Expect: 100-continue; the body is held back until the interim
    // answer arrives.
    connection.send(uploadHead("Content-Length: 4\r\nExpect: 100-continue\r\nX-Corvane-Filename: wait.txt\r\n"));
    // 25 bytes is exactly the interim status line plus the blank line.
    EXPECT_EQ(connection.receive(25, 5s), "HTTP/1.1 100 Continue\r\n\r\n");
    connection.send("data");
    const auto answer = connection.receiveAll();
    EXPECT_EQ(answer.status, "200 OK");
    expectStored({"wait.txt"});
    EXPECT_EQ(readFile(downloads() / "wait.txt"), "data");
    // A refusal is the final answer, without a 100 before it.
    const auto refused = roundTrip(port_, "POST /api/v1/upload HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(refused.status, "401 Unauthorized");
    // Clipboard posts too.
    TestConnection clipboard(port_);
    const std::string body = R"({"text":"after the 100"})";
    // The Expect value is in mixed case, so the token is matched ignoring case.
    clipboard.send("POST /api/v1/clipboard HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nExpect: 100-Continue\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(clipboard.receive(25, 5s), "HTTP/1.1 100 Continue\r\n\r\n");
    clipboard.send(body);
    EXPECT_EQ(clipboard.receiveAll().status, "200 OK");
}

TEST_F(FileBridgeTest, DownloadsResumeFromASingleRange) {
    startServer();
    TempDir files;
    std::string contents;
    // Letters cycle every 26 bytes, so an answer taken from the wrong offset differs from the
    // expected slice.
    for (int i = 0; i < 1000; ++i) contents += static_cast<char>('a' + i % 26);
    const auto digest = QuorChecksum::sha256Hex(contents);
    const auto path = files.write("movie.bin", contents);
    server_->setSharedFiles({LinkSharedFileItem("0123456789ab", "movie.bin", path.string(), 1000, digest,
                                                std::chrono::system_clock::now())});
    // The ETag is the quoted digest; If-Range must equal it to keep the range.
    const std::string etag = "\"" + digest + "\"";
    const struct {
        std::string fields;
        std::string status;
        std::string contentRange;  // empty: none
        std::string body;
    } cases[] = {
        {"Range: bytes=100-199\r\n", "206 Partial Content", "bytes 100-199/1000", contents.substr(100, 100)},
        {"Range: bytes=990-\r\n", "206 Partial Content", "bytes 990-999/1000", contents.substr(990)},
        {"Range: bytes=-5\r\n", "206 Partial Content", "bytes 995-999/1000", contents.substr(995)},
        {"Range: bytes=900-5000\r\n", "206 Partial Content", "bytes 900-999/1000", contents.substr(900)},
        {"Range: bytes=500-\r\nIf-Range: " + etag + "\r\n", "206 Partial Content", "bytes 500-999/1000",
         contents.substr(500)},
        // Another version of the file: all of it.
        {"Range: bytes=500-\r\nIf-Range: \"older\"\r\n", "200 OK", "", contents},
        // Several ranges and malformed ones are not served: all of it.
        {"Range: bytes=0-1,5-6\r\n", "200 OK", "", contents},
        {"Range: bytes=abc\r\n", "200 OK", "", contents},
        {"Range: bytes=1000-\r\n", "416 Range Not Satisfiable", "bytes */1000", ""},
    };
    for (const auto& c : cases) {
        // Each case's fields follow the pin header.
        const auto answer = get(port_, "/api/v1/download/0123456789ab", std::string(kPINHeader) + c.fields);
        EXPECT_EQ(answer.status, c.status) << c.fields;
        EXPECT_EQ(answer.headers.count("content-range") ? answer.headers.at("content-range") : "", c.contentRange)
            << c.fields;
        // Only the 416 is left unchecked for body, ETag and length.
        if (c.status != "416 Range Not Satisfiable") {
            EXPECT_EQ(answer.body, c.body) << c.fields;
            EXPECT_EQ(answer.headers.at("etag"), etag);
            // Content-Length counts the part sent, not the whole file.
            EXPECT_EQ(answer.headers.at("content-length"), std::to_string(c.body.size()));
        }
    }
}

TEST_F(FileBridgeTest, PartialUploadsLeftByAnEarlierRunAreRemovedAtStart) {
    // Files are placed before the server starts, which is when the cleanup runs.
    fs::create_directories(downloads());
    // A leftover name is a hidden file named by a random UUID with a .corvane.tmp suffix.
    const auto leftover = [] { return "." + Uuid::random().string() + ".corvane.tmp"; };
    // An hour old, older than the server about to start.
    const auto past = fs::file_time_type::clock::now() - 1h;
    const auto place = [&](const std::string& name, bool old) {
        std::ofstream(downloads() / name) << "partial";
        if (old) fs::last_write_time(downloads() / name, past);
    };
    const std::string crashed = leftover();
    std::string lowerCase = leftover();
    // The same kind of name in lower case; it is still removed, so matching ignores case.
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), [](unsigned char c) { return std::tolower(c); });
    place(crashed, true);
    place(lowerCase, true);
    const std::string running = leftover();  // of this process: younger than it
    // Its current modification time keeps it.
    place(running, false);
    // Also kept are old names that lack the leading dot or a UUID.
    std::vector<std::string> kept = {running, "photo.jpg", "notes.corvane.tmp", ".1234.corvane.tmp"};
    for (const auto& name : {"photo.jpg", "notes.corvane.tmp", ".1234.corvane.tmp"}) place(name, true);
    // A folder and a link of that name are not partial uploads.
    const std::string folder = leftover();
    // The folder is made old so that only its kind protects it.
    fs::create_directory(downloads() / folder);
    fs::last_write_time(downloads() / folder, past);
    const std::string link = leftover();
    TempDir elsewhere;
    const auto target = elsewhere.write("target.txt", "keep me");
    fs::last_write_time(target, past);
    fs::create_symlink(target, downloads() / link);
    // fs::last_write_time follows links, so utimensat with AT_SYMLINK_NOFOLLOW ages the link
    // itself. Its access time is untouched and its modification time set to one second after the
    // epoch.
    const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (downloads() / link).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    kept.push_back(folder);
    kept.push_back(link);
    // Only root can give a file to another owner.
    if (::geteuid() == 0) {
        // Another user's file of that name is not this user's to remove.
        const std::string foreign = leftover();
        place(foreign, true);
        // lchown sets owner and group to 65534 without following links.
        ASSERT_EQ(::lchown((downloads() / foreign).c_str(), 65534, 65534), 0);
        kept.push_back(foreign);
    }
    std::sort(kept.begin(), kept.end());

    startServer();
    // Exactly the kept entries remain; the two old leftovers are gone.
    EXPECT_EQ(stored(), kept);
    // The link's target is untouched.
    EXPECT_EQ(readFile(target), "keep me");
}

}  // namespace
}  // namespace corvane::testing
