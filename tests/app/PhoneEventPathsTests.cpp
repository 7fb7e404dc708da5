/*
 * Checks that the studio view model and a serve-side PhoneEventCoordinator, given the same
 * sequence of server callbacks, write byte-identical store files. One lambda drives the four
 * callbacks on whatever callbacks object it is handed. It runs first against a started StudioWorld
 * model, then against a coordinator on its own directory whose ServePhoneReports collects the
 * emitted event lines. The studio store is flushed before the files of the two directories are
 * compared one by one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "StudioTestSupport.hpp"
#include "app/LinkStudioViewModel.hpp"
#include "cli/ServePhoneReports.hpp"
#include "core/companion/phones/PhoneEventCoordinator.hpp"

namespace corvane {
namespace {

using testing::StudioWorld;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, which
// the comparison loop's non-empty check then reports.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The studio and `corvane serve` each give their server the coordinator's callbacks: the
// same phone, clipboard text, notification and upload leave the same files in both stores,
// and each front end shows them its own way (the studio's screens, serve's event lines).
TEST(PhoneEventPaths, TheStudioAndServeRecordWhatPhonesSendThroughTheSameCoordinator) {
    // One fixed time is shared by both runs, so timestamps cannot make the two stores differ.
    const TimePoint when = isodate::wholeSeconds(std::chrono::system_clock::now());
    // The IDs are made once and reused by both sends, so both stores record the same identifiers.
    const Uuid clipID = Uuid::random(), notificationID = Uuid::random(), uploadID = Uuid::random();
    const auto send = [&](const LinkCompanionServerCallbacks& callbacks) {
        callbacks.onPeerActivity(CompanionPeer("pixel@10.0.0.7", "Pixel", "Android", "10.0.0.7", when));
        callbacks.onClipboardReceived(ClipboardSyncEntry(clipID,
                                                         "hello", "Pixel", ClipboardDirection::phoneToMac,
                                                         std::string(64, 'b'), when));
        callbacks.onNotificationReceived(MirroredNotification(
            notificationID, "Bank", "Login", "Code 482913", "Pixel", when));
        callbacks.onFileUploaded(LinkFileTransferRecord(uploadID,
                                                        "scan.pdf", "/tmp/scan.pdf", 3, "Pixel",
                                                        TransferDirection::phoneToMac, std::nullopt, false, when));
    };

    StudioWorld world;
    auto& model = world.start();
    // The studio run comes first, and its side effects (peer list, pasteboard, desktop
    // notification, toast) are checked right after.
    send(model.serverCallbacks());
    EXPECT_EQ(model.activeCompanionPeers().size(), 1u);
    EXPECT_EQ(world.pasteboard->text(), "hello");
    ASSERT_EQ(world.desktopNotifications.size(), 1u);
    EXPECT_EQ(model.toastMessage(), "Received scan.pdf from Pixel");
    // Called only for its flush of the model's pending history writes; the returned store is
    // discarded.
    world.store();

    const auto serveDirectory = world.dir.path() / "serve";
    std::vector<std::string> printed;
    cli::ServePhoneReports reports([&](std::string_view event, const nlohmann::json& record) {
        printed.push_back(std::string(event) + " " + record.value("id", ""));
    });
    {
        PhoneEventCoordinator phones(LinkStore(serveDirectory, world.environment.logger),
                                     QuorSuiteTelemetryBus(world.dir.path() / "serve-suite"), reports);
        send(phones.serverCallbacks());
    }
    // The expected order matches the call order inside `send`.
    EXPECT_EQ(printed, (std::vector<std::string>{"peer pixel@10.0.0.7", "clipboard " + clipID.string(),
                                                 "notification " + notificationID.string(), "upload " + uploadID.string()}));

    // Each of the four files must be non-empty in the studio store and equal byte for byte in the
    // serve store.
    for (const auto file : {LinkStore::pairedDevicesFileName, LinkStore::clipboardHistoryFileName,
                            LinkStore::notificationsFileName, LinkStore::transfersFileName}) {
        const auto studio = fileText(world.storeDirectory() / file);
        EXPECT_FALSE(studio.empty()) << file;
        EXPECT_EQ(fileText(serveDirectory / file), studio) << file;
    }
}

}  // namespace
}  // namespace corvane
