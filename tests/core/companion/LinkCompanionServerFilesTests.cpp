// The file bridge over real sockets: uploads into the download folder with
// their verification and every refusal, the share list and downloads.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "CompanionServerFixture.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "kit/TempDir.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Parsing without exceptions turns an empty or non-JSON body into a discarded value, so a failed
// answer fails the expectation instead of throwing.
nlohmann::json jsonBody(const RawAnswer& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

// Builds an upload head with the test PIN and a device name; each line in `headers` must end in
// \r\n, since only the blank line that closes the head is added here.
std::string uploadHead(std::string_view headers) {
    return "POST /api/v1/upload HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nX-Corvane-Device: Pixel\r\n" + std::string(headers) +
           "\r\n";
}

// Content-Length always comes from the body, so callers pass only the other headers; `roundTrip`
// reads until the server closes or ten seconds pass.
RawAnswer upload(std::uint16_t port, const std::string& body, std::string_view headers = {}) {
    return roundTrip(port, uploadHead("Content-Length: " + std::to_string(body.size()) + "\r\n" + std::string(headers)) +
                               body);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps the bytes exactly as uploaded for comparison; a file that does not exist
    // reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileBridgeTest : public CompanionServerTest {
protected:
    fs::path downloads() const { return scratch_ / "downloads"; }

    // Names in the download folder, hidden ones included.
    std::vector<std::string> stored() const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload yields no entries, instead of throwing, while the folder does
        // not exist.
        for (const auto& entry : fs::directory_iterator(downloads(), ec)) names.push_back(entry.path().filename());
        // Sorted so comparisons do not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Waits (bounded) until the download folder holds exactly `names`.
    void expectStored(const std::vector<std::string>& names) {
        // Polls up to 200 times at 10 ms, about two seconds, because the folder may still settle
        // after the answer has arrived.
        for (int i = 0; i < 200 && stored() != names; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(stored(), names);
    }
};

// ---- uploads --------------------------------------------------------------------------

TEST_F(FileBridgeTest, StoresAVerifiedUploadAndReportsIt) {
    startServer();
    const std::string body = "photo bytes";
    const std::string digest = QuorChecksum::sha256Hex(body);
    // The filename and sender are percent-encoded and the digest is sent upper-case; the answer
    // and the record must show both decoded and carry `digest` as computed, so the digest check
    // ignores hex case.
    const auto answer = upload(port_, body,
                               "X-Corvane-Filename: holiday%20photo.jpg\r\nX-Corvane-Sender: Ay%C5%9Fe\r\n"
                               "X-Corvane-Sha256: " + text::asciiUpper(digest) + "\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"status", "ok"},
                                                {"fileName", "holiday photo.jpg"},
                                                {"bytes", body.size()},
                                                {"sha256", digest},
                                                {"verified", true}}));
    EXPECT_EQ(readFile(downloads() / "holiday photo.jpg"), body);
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
    // Each case uploads "data" in turn. Without a name, the default is used, and a second upload
    // gets ' (1)' rather than replacing the first. Both slash styles are cut to the last
    // component, and control bytes become underscores. An escape that fails to decode is kept
    // literally, a name of only dots falls back, and '..' inside a name becomes one underscore.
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
        const auto answer = upload(port_, "data", c.header.empty() ? "" : "X-Corvane-Filename: " + c.header + "\r\n");
        EXPECT_EQ(answer.status, "200 OK") << c.header;
        EXPECT_EQ(jsonBody(answer)["fileName"], c.stored) << c.header;
        expected.push_back(c.stored);
    }
    // A 300-character stem is shortened; the expected name keeps 236 characters of it plus the
    // .txt extension.
    const auto longAnswer = upload(port_, "data", "X-Corvane-Filename: " + std::string(300, 'n') + ".txt\r\n");
    EXPECT_EQ(longAnswer.status, "200 OK");
    const std::string longName = jsonBody(longAnswer)["fileName"];
    EXPECT_TRUE(fs::exists(downloads() / longName)) << longName;
    EXPECT_EQ(longName, std::string(236, 'n') + ".txt");
    expected.push_back(longName);
    std::sort(expected.begin(), expected.end());
    expectStored(expected);
    // Confirms the traversal case wrote nothing outside the download folder.
    EXPECT_FALSE(fs::exists(scratch_ / "etc"));
}

TEST_F(FileBridgeTest, UploadsOfOneNameFinishingTogetherAreAllKept) {
    startServer();
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < 8; ++i) {
        // Eight uploads of same.txt race over separate connections; each body differs, so eight
        // distinct contents prove that none overwrote another.
        answers.push_back(std::async(std::launch::async, [this, i] {
            return upload(port_, "copy " + std::to_string(i), "X-Corvane-Filename: same.txt\r\n").status;
        }));
    }
    // get() blocks until each connection's answer has been read, so the folder is checked only
    // after all eight finished.
    for (auto& answer : answers) EXPECT_EQ(answer.get(), "200 OK");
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
    // No refusal may leave a partial file or report an upload.
    expectStored({});
    EXPECT_TRUE(uploads().empty());
}

TEST_F(FileBridgeTest, EmptyAndOverlongBodiesStoreExactlyTheDeclaredBytes) {
    startServer();
    // A zero-length upload still succeeds; with no digest header, `verified` is false, and the
    // digest is that of the empty string.
    const auto empty = roundTrip(port_, uploadHead("Content-Length: 0\r\nX-Corvane-Filename: empty.txt\r\n"));
    EXPECT_EQ(empty.status, "200 OK");
    EXPECT_EQ(jsonBody(empty)["sha256"], QuorChecksum::sha256Hex(""));
    EXPECT_EQ(jsonBody(empty)["verified"], false);
    // Bytes past Content-Length are neither hashed nor stored: only "12345" of "12345EXTRA" is
    // written.
    const auto cut = roundTrip(port_, uploadHead("Content-Length: 5\r\nX-Corvane-Filename: cut.txt\r\n") + "12345EXTRA");
    EXPECT_EQ(jsonBody(cut)["sha256"], QuorChecksum::sha256Hex("12345"));
    expectStored({"cut.txt", "empty.txt"});
    EXPECT_EQ(readFile(downloads() / "cut.txt"), "12345");
}

TEST_F(FileBridgeTest, BodyThatStopsEarlyOrIsResetLeavesNoFile) {
    startServer();
    {
        TestConnection connection(port_);
        connection.send(uploadHead("Content-Length: 5000\r\n") + std::string(1000, 'x'));
        // Closing the sending side after 1000 of 5000 declared bytes ends the body early; the
        // answer reports both counts and nothing is stored.
        connection.shutdownSending();
        const auto answer = connection.receiveAll();
        EXPECT_EQ(answer.status, "400 Bad Request");
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", "Incomplete upload: 1000 of 5000 bytes"}}));
    }
    expectStored({});
    {
        TestConnection connection(port_);
        connection.send(uploadHead("Content-Length: 5000000\r\n") + std::string(300'000, 'x'));
        // The pause lets part of the 300 000 bytes reach the server before the reset aborts the 5
        // 000 000-byte upload midway; this too must leave no file and no record.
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
    // The limit is 1 MiB for the whole process, server threads included, while the upload is 3 MiB
    // (3 << 20).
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
    // Without the PIN header, the upload is refused and nothing reaches the folder.
    EXPECT_EQ(roundTrip(port_, "POST /api/v1/upload HTTP/1.1\r\nContent-Length: 4\r\n\r\ndata").status,
              "401 Unauthorized");
    expectStored({});
}

// ---- shares and downloads --------------------------------------------------------------

TEST_F(FileBridgeTest, ShareListIsNewestFirstAndCountedOnTheStreamAndStatus) {
    startServer();
    TestConnection stream(port_);
    stream.send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
    // The stream is opened and its head consumed before the shares change, so the next frame read
    // is the shares event.
    ASSERT_EQ(stream.receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());
    const auto now = std::chrono::system_clock::now();
    // The older item is passed first, yet the list must put the newer one first, ordered by the
    // time given to each item.
    server_->setSharedFiles({LinkSharedFileItem("aaaaaaaaaaaa", "old.txt", "/tmp/old.txt", 3, "", now - 1h),
                             LinkSharedFileItem("bbbbbbbbbbbb", "new.txt", "/tmp/new.txt", 4, "", now)});
    EXPECT_EQ(stream.receiveUntil("\n\n", 5s), "event: shares\ndata: {\"count\":2}\n\n");
    const auto list = jsonBody(get(port_, "/api/v1/shares", kPINHeader));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "bbbbbbbbbbbb");
    EXPECT_EQ(list[0]["filePath"], "/tmp/new.txt");
    EXPECT_EQ(list[1]["id"], "aaaaaaaaaaaa");
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/status", kPINHeader))["sharedFileCount"], 2);
}

TEST_F(FileBridgeTest, DownloadSendsTheAnnouncedBytesWithTheDigest) {
    startServer();
    TempDir files;
    const std::string contents(600'000, 'q');
    const auto path = files.write("report.pdf", contents);
    // The display name contains double quotes, which the Content-Disposition filename carries as
    // underscores.
    server_->setSharedFiles({LinkSharedFileItem("0123456789ab", "my \"report\".pdf", path.string(), 600'000,
                                                QuorChecksum::sha256Hex(contents), std::chrono::system_clock::now())});
    const auto answer = get(port_, "/api/v1/download/0123456789ab", kPINHeader);
    // The whole head is compared byte for byte, including the digest from the share item and
    // Connection: close; closed without reset shows that the body ended normally.
    EXPECT_EQ(answer.bytes.substr(0, answer.bytes.find("\r\n\r\n") + 4),
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 600000\r\n"
              "Content-Disposition: attachment; filename=\"my _report_.pdf\"\r\n"
              "X-Corvane-SHA256: " + QuorChecksum::sha256Hex(contents) + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.body, contents);
    EXPECT_TRUE(answer.closed);
    EXPECT_FALSE(answer.reset);

    // The first id was never shared; the second was, but its file is deleted just before the
    // request, and both must get the same 404 answer.
    for (const char* target : {"/api/v1/download/ffffffffffff", "/api/v1/download/0123456789ab"}) {
        if (std::string(target).ends_with("ab")) fs::remove(path);
        const auto missing = get(port_, target, kPINHeader);
        EXPECT_EQ(missing.status, "404 Not Found") << target;
        EXPECT_EQ(jsonBody(missing), (nlohmann::json{{"error", "Shared file not found"}}));
    }
}

TEST_F(FileBridgeTest, AFileThatChangedSinceItWasQueuedIsNeverSentBeyondItsLength) {
    startServer();
    TempDir files;
    const auto grown = files.write("grown.bin", std::string(400'000, 'g'));
    const auto shrunk = files.write("shrunk.bin", std::string(1000, 's'));
    const auto now = std::chrono::system_clock::now();
    // The announced sizes differ from the files on disk: grown.bin holds more than its 300 000
    // announced bytes, and shrunk.bin holds only 1000 of its 5000.
    server_->setSharedFiles({LinkSharedFileItem("111111111111", "grown.bin", grown.string(), 300'000, "", now),
                             LinkSharedFileItem("222222222222", "shrunk.bin", shrunk.string(), 5000, "", now)});
    const auto longer = get(port_, "/api/v1/download/111111111111", kPINHeader);
    EXPECT_EQ(longer.status, "200 OK");
    // Only the announced 300 000 bytes are sent before the connection closes, even though the file
    // is longer.
    EXPECT_EQ(longer.body, std::string(300'000, 'g'));
    EXPECT_TRUE(longer.closed);
    const auto shorter = get(port_, "/api/v1/download/222222222222", kPINHeader);
    // The header still announces 5000 bytes, but only the 1000 on disk arrive before the close, so
    // a client sees a short body rather than extra bytes.
    EXPECT_EQ(shorter.headers.at("content-length"), "5000");
    EXPECT_EQ(shorter.body, std::string(1000, 's'));
    EXPECT_TRUE(shorter.closed);
}

}  // namespace
}  // namespace corvane::testing
