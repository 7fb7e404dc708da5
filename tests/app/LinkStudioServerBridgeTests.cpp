// The view model behind the server's file bridge and remote route, driven over loopback.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "StudioTestSupport.hpp"
#include "app/LinkStudioViewModel.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

// Reads the whole file in binary mode so it compares byte for byte; a file that cannot be opened
// gives an empty string.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds a raw HTTP/1.1 upload by hand, carrying the PIN header, a file name, the sender and the
// claimed SHA-256, and sends it over loopback.
testing::RawAnswer upload(const StudioWorld& world, std::uint16_t port, const std::string& body,
                          const std::string& digest) {
    // The file name is sent percent-encoded: holiday%20photo.jpg is expected to be stored and
    // recorded as holiday photo.jpg.
    std::string request = "POST /api/v1/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n" + world.pinHeader() +
                          "X-Corvane-Filename: holiday%20photo.jpg\r\nX-Corvane-Sender: Pixel\r\n"
                          "X-Corvane-SHA256: " + digest + "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    return testing::roundTrip(port, request);
}

// Looks for an exact category and message match among the logger's recent entries, taking up to
// 100 at info level.
bool logged(const StudioWorld& world, const std::string& category, const std::string& message) {
    const auto entries = world.environment.logger->recentEntries(100, QuorLogLevel::info);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QuorLogEntry& e) { return e.category == category && e.message == message; });
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // The error_code form of directory_iterator does not throw, so a missing folder gives an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) found.push_back(entry.path());
    return found;
}

TEST(LinkStudioServerBridge, UploadLandsInTheDownloadFolderAndTheTransferHistory) {
    StudioWorld world;
    auto& model = world.start();
    const std::string contents(300'000, 'p');  // more than one receive round
    const auto digest = QuorChecksum::sha256Hex(contents);

    // A wrong digest stores nothing and records nothing.
    const auto refused = upload(world, model.activeServerPort(), contents, std::string(64, '0'));
    EXPECT_EQ(refused.status, "422 Unprocessable Entity");
    // Waits a little so that a record made on another thread would already show in the checks
    // below.
    testing::spin(100ms);
    EXPECT_TRUE(model.transferRecords().empty());
    EXPECT_TRUE(filesIn(world.settings.downloadDirectory).empty());

    // The correct digest is sent in upper case and padded with spaces, so the server has to trim
    // it and compare it without regard to case.
    const auto answer = upload(world, model.activeServerPort(), contents, " " + text::asciiUpper(digest) + " ");
    ASSERT_EQ(answer.status, "200 OK") << answer.body;
    EXPECT_EQ(nlohmann::json::parse(answer.body)["verified"], true);
    // Recorded on the server's thread; the toast follows on the UI thread.
    ASSERT_TRUE(waitUntil([&] { return model.toastMessage() == "Received holiday photo.jpg from Pixel"; }));
    ASSERT_EQ(model.transferRecords().size(), 1u);

    const auto stored = std::filesystem::path(world.settings.downloadDirectory) / "holiday photo.jpg";
    // The folder holds only the one decoded file, with no partial or temporary file left beside
    // it.
    EXPECT_EQ(filesIn(world.settings.downloadDirectory), std::vector<std::filesystem::path>{stored});
    EXPECT_EQ(contentsOf(stored), contents);
    const auto record = model.transferRecords()[0];
    EXPECT_EQ(record.fileName, "holiday photo.jpg");
    EXPECT_EQ(record.localPath, stored.string());
    EXPECT_EQ(record.sizeBytes, 300'000);
    EXPECT_EQ(record.senderOrTarget, "Pixel");
    // An upload coming from the phone is recorded as phoneToMac.
    EXPECT_EQ(record.direction, TransferDirection::phoneToMac);
    EXPECT_EQ(record.sha256Hex, digest);
    EXPECT_TRUE(record.verifiedMatch);
    // The record is also saved in the store, under the same id.
    const auto saved = world.store().loadTransfers();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, record.id);
    EXPECT_EQ(model.toastMessage(), "Received holiday photo.jpg from Pixel");
    EXPECT_FALSE(model.toastIsError());
    EXPECT_TRUE(logged(world, "files", "Received file holiday photo.jpg (" + QuorByteFormatter::format(300'000) +
                                           ") from Pixel"));
}

TEST(LinkStudioServerBridge, QueuedFilesAreListedDownloadWholeAndLeaveWhenRemoved) {
    StudioWorld world;
    auto& model = world.start();
    const auto port = model.activeServerPort();
    const std::string contents(600'000, 'q');  // several chunks of the download
    const auto first = world.dir.write("share/report.pdf", contents);
    const auto second = world.dir.write("share/notes.txt", "notes");

    model.addFilesToPhoneDownloadQueue({first});
    // Each share is waited for before the next one is added, so the two entries arrive in a fixed
    // order.
    ASSERT_TRUE(waitUntil([&] { return model.sharedFiles().size() == 1; }));
    model.addFilesToPhoneDownloadQueue({second});
    ASSERT_TRUE(waitUntil([&] { return model.sharedFiles().size() == 2; }));

    auto listed = nlohmann::json::parse(testing::get(port, "/api/v1/shares", world.pinHeader()).body);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["fileName"], "notes.txt");  // newest first
    EXPECT_EQ(listed[1]["fileName"], "report.pdf");
    // sharedFiles() also lists the report second, so the model and the route keep the same
    // newest-first order.
    EXPECT_EQ(listed[1]["id"], model.sharedFiles()[1].id);
    EXPECT_EQ(listed[1]["sha256Hex"], QuorChecksum::sha256Hex(contents));

    const auto reportId = model.sharedFiles()[1].id;
    const auto download = testing::get(port, "/api/v1/download/" + reportId, world.pinHeader());
    ASSERT_EQ(download.status, "200 OK");
    // The download carries the file's digest in a header, which is looked up by its lower-case
    // name.
    EXPECT_EQ(download.headers.at("x-corvane-sha256"), QuorChecksum::sha256Hex(contents));
    EXPECT_EQ(download.body.size(), contents.size());
    EXPECT_TRUE(download.body == contents);

    // Removal takes effect at once: the listing and the download just after it, done without
    // waiting, no longer see the file.
    model.removeSharedFile(reportId);
    listed = nlohmann::json::parse(testing::get(port, "/api/v1/shares", world.pinHeader()).body);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["fileName"], "notes.txt");
    EXPECT_EQ(testing::get(port, "/api/v1/download/" + reportId, world.pinHeader()).status, "404 Not Found");

    // A restart of the listener keeps what is offered.
    model.stopCompanionServer();
    model.startCompanionServer(true);
    listed = nlohmann::json::parse(testing::get(model.activeServerPort(), "/api/v1/shares", world.pinHeader()).body);
    EXPECT_EQ(listed.size(), 1u);
}

// One remote action, the result the fake executor returns for it, and the HTTP status and JSON
// status the server must answer with.
struct RemoteRow {
    MacRemoteAction::Value action;
    MacRemoteExecutionResult result;
    std::string status;
    std::string answerStatus;
};

TEST(LinkStudioServerBridge, RemoteActionRunsOffTheUIThreadAndItsResultIsTheAnswer) {
    const std::vector<RemoteRow> rows = {
        {MacRemoteAction::playPause, {true, "Play/Pause sent"}, "200 OK", "ok"},
        {MacRemoteAction::volumeUp, {false, "No audio server"}, "500 Internal Server Error", "error"},
    };
    for (const auto& row : rows) {
        const std::string raw(MacRemoteAction(row.action).rawValue());
        SCOPED_TRACE(raw);
        // Each row gets a fresh world, so the executor's record starts empty.
        StudioWorld world;
        std::mutex mutex;
        std::vector<MacRemoteAction::Value> executed;
        std::thread::id executorThread;
        // The fake executor records the action and its thread under a mutex, because the test
        // reads both afterwards from its own thread.
        world.environment.performRemoteAction = [&](MacRemoteAction action) {
            std::lock_guard lock(mutex);
            executed.push_back(action.value());
            executorThread = std::this_thread::get_id();
            return row.result;
        };
        auto& model = world.start();
        const std::string body = R"({"action":")" + raw + R"(","sender":"Pixel"})";
        std::string request = "POST /api/v1/remote HTTP/1.1\r\nHost: 127.0.0.1\r\n" + world.pinHeader() +
                              "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
        // The UI thread is blocked here while the server waits for the action: it must not need it.
        const auto answer = testing::roundTrip(model.activeServerPort(), request);
        EXPECT_EQ(answer.status, row.status);
        // The JSON answer repeats the raw action name and the executor's detail; a failed result
        // gives 500 with the status error.
        EXPECT_EQ(nlohmann::json::parse(answer.body),
                  (nlohmann::json{{"status", row.answerStatus}, {"action", raw}, {"detail", row.result.detail}}));
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(executed, std::vector<MacRemoteAction::Value>{row.action});
            // The action must have run on a thread other than the test's, which is the blocked UI
            // thread.
            EXPECT_NE(executorThread, std::this_thread::get_id());
        }
        // The toast names the sender and the action's English label, whether the action succeeded
        // or not.
        const auto toast = "Pixel: " + MacRemoteAction(row.action).localizedLabel(QuorLanguage::en);
        EXPECT_TRUE(waitUntil([&] { return model.toastMessage() == toast; }));
        EXPECT_TRUE(logged(world, "remote", "Remote action " + raw + " from Pixel: " + row.result.detail));
    }
}

}  // namespace
}  // namespace corvane
