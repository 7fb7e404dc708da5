/*
 * Tests the Link Studio view model against a StudioWorld. The world provides a scripted fake adb,
 * a fake pasteboard, a temporary directory and recorders for desktop notifications, window-open
 * requests and file-manager reveals. Each test adjusts settings or the environment before
 * `world.start()` creates the model. It then drives the model directly, or over raw HTTP to the
 * companion server on the active loopback port, and checks toasts, model state, the store on disk
 * and published files. Work done on the server thread or in background adb calls is awaited with
 * `waitUntil` or `waitForBackgroundWork` before checking. A table runs each operation's toast in
 * English and Turkish, each in a fresh world.
 */
#include "app/LinkStudioViewModel.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "StudioTestSupport.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/suite/QuorSuiteApp.hpp"
#include "kit/suite/QuorSuiteCommandKind.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

// An offline device, obtained with ready = false, exercises the mirror refusal in the toast table.
AndroidDevice device(const std::string& serial, bool ready) {
    AndroidDevice d;
    d.serial = serial;
    d.state = ready ? AndroidDeviceState::Kind::device : AndroidDeviceState::Kind::offline;
    return d;
}

// Builds a raw HTTP/1.1 POST. Each header in `headers` must already end in "\r\n", because
// Content-Length and the blank line are added after them. The length is the body's size in bytes.
testing::RawAnswer post(std::uint16_t port, const std::string& path, const std::string& body,
                        const std::string& headers) {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return testing::roundTrip(port, request);
}

// With no toast showing, the empty optional never equals the text, so this returns false.
bool toastIs(const LinkStudioViewModel& model, const std::string& text) { return model.toastMessage() == text; }

// --- toasts in both languages ---

struct ToastRow {
    const char* name;
    std::function<void(StudioWorld&)> prepare;  // before the view model exists
    // Runs after the language has been set, against the model just started.
    std::function<void(StudioWorld&, LinkStudioViewModel&)> act;
    std::string english;
    std::string turkish;
    // Whether the toast is expected to be shown as an error.
    bool isError;
};

std::vector<ToastRow> toastRows() {
    // A no-op used by the rows that need no setup before the model starts.
    const auto none = [](StudioWorld&) {};
    return {
        {"push with an empty clipboard", none, [](StudioWorld&, LinkStudioViewModel& m) { m.pushMacClipboardToPhone(); },
         "PC clipboard has no text to push.", "PC panosunda gönderilecek metin yok.", true},
        {"clipboard pushed", none, [](StudioWorld&, LinkStudioViewModel& m) { m.pushMacClipboardToPhone("hello"); },
         "Clipboard pushed to Companion Bridge", "Pano Companion Köprüsüne gönderildi", false},
        {"pull without an entry", none, [](StudioWorld&, LinkStudioViewModel& m) { m.pullLatestPhoneClipboardToMac(); },
         "No synced clipboard entry available yet.", "Henüz senkronize edilmiş pano öğesi yok.", true},
        {"text copied", none, [](StudioWorld&, LinkStudioViewModel& m) { m.copyTextToMacClipboard("x", "Label"); },
         "Copied Label", "Label kopyalandı", false},
        {"no apk", none,
         [](StudioWorld&, LinkStudioViewModel& m) { m.installAPKFiles({"/tmp/a.txt", "/tmp/b.ap"}, device("S", true)); },
         "Please drop a valid .apk file.", "Lütfen geçerli bir .apk dosyası bırakın.", true},
        {"pull without a path", none,
         [](StudioWorld&, LinkStudioViewModel& m) { m.pullRemoteFile(" \t\n", device("S", true)); },
         "Enter a remote Android file path (e.g. /sdcard/Download/photo.jpg)",
         "Uzak Android dosya yolu girin (örn. /sdcard/Download/foto.jpg)", true},
        {"mirror of an offline device", none,
         [](StudioWorld&, LinkStudioViewModel& m) { m.launchMirror(device("S", false)); },
         "Device must be authorized and online before mirroring.", "Yansıtma için cihaz yetkili ve çevrimiçi olmalı.",
         true},
        {"mirror stopped", none, [](StudioWorld&, LinkStudioViewModel& m) { m.stopMirror("S"); }, "Mirror session stopped",
         "Yansıtma oturumu durduruldu", false},
        {"switching to Wi-Fi", none, [](StudioWorld&, LinkStudioViewModel& m) { m.switchDeviceToWiFi("S"); },
         "Switching device to Wi-Fi ADB (port 5555)...", "Cihaz Wi-Fi ADB moduna geçiriliyor (port 5555)...", false},
        {"devices found",
         [](StudioWorld& w) { w.fake.answer({"devices", "-l"}, testing::captured("devices-l-linux.txt")); },
         [](StudioWorld&, LinkStudioViewModel& m) {
             // Waits for the refresh started with the model to finish first. A refresh requested
             // while one is running starts no second listing, so this explicit one would otherwise
             // be lost.
             waitUntil([&] { return !m.isRefreshingDevices(); });
             m.refreshAndroidDevices(false);
         },
         "Found 3 Android device(s)", "3 Android cihaz bulundu", false},
        {"new credentials", none, [](StudioWorld&, LinkStudioViewModel& m) { m.regeneratePairingCredentials(); },
         "Generated new 6-digit PIN & QR token", "Yeni 6 haneli PIN ve QR anahtarı üretildi", false},
        {"server stopped", none, [](StudioWorld&, LinkStudioViewModel& m) { m.stopCompanionServer(); },
         "Companion Bridge stopped", "Companion Köprüsü durduruldu", false},
        {"notification with a code", none,
         [](StudioWorld&, LinkStudioViewModel& m) {
             // The body carries a six-digit code, which the toast is expected to show as an OTP
             // along with the app name.
             m.handleIncomingPhoneNotification(MirroredNotification(Uuid::random(), "Bank", "Login", "Your code is 482913",
                                                                    "Pixel", std::chrono::system_clock::now()));
         },
         "OTP 482913 received from Bank", "Bank uygulamasından OTP 482913 geldi", false},
        {"notification without a code", none,
         [](StudioWorld&, LinkStudioViewModel& m) {
             // With no code in the body, the toast is just "app: title".
             m.handleIncomingPhoneNotification(
                 MirroredNotification(Uuid::random(), "Mail", "Lunch", "At noon?", "Pixel", std::chrono::system_clock::now()));
         },
         "Mail: Lunch", "Mail: Lunch", false},
        {"file received", none,
         [](StudioWorld&, LinkStudioViewModel& m) {
             m.handleIncomingPhoneUpload(LinkFileTransferRecord(Uuid::random(), "a.txt", "/tmp/a.txt", 1500, "Pixel",
                                                                TransferDirection::phoneToMac, std::nullopt, true,
                                                                std::chrono::system_clock::now()));
         },
         "Received a.txt from Pixel", "Pixel cihazından a.txt alındı", false},
        {"files queued", none,
         [](StudioWorld& w, LinkStudioViewModel& m) { m.addFilesToPhoneDownloadQueue({w.dir.write("share/a.bin", "abc")}); },
         "Queued 1 file(s) for phone download", "Telefonun indirmesi için 1 dosya eklendi", false},
        {"download folder chosen", none,
         [](StudioWorld& w, LinkStudioViewModel& m) { m.setDownloadDirectory(w.dir.path() / "elsewhere"); },
         "Download folder updated", "İndirme klasörü güncellendi", false},
        {"display stopped", none, [](StudioWorld&, LinkStudioViewModel& m) { m.stopWirelessDisplay(); },
         "Wireless Display stopped", "Kablosuz Ekran durduruldu", false},
        {"display without a server",
         [](StudioWorld& w) {
             // An address of no interface here: neither the preferred port nor any other opens.
             w.environment.serverOptions.listenAddresses = {"192.0.2.77"};
         },
         [](StudioWorld&, LinkStudioViewModel& m) { m.startWirelessDisplay(); },
         "Start Companion Server before streaming Wireless Display.",
         "Kablosuz Ekran için önce Companion Sunucusunu başlatın.", true},
        {"remote action", none,
         [](StudioWorld&, LinkStudioViewModel& m) { m.handleRemoteAction(MacRemoteAction::playPause, "Pixel"); },
         "Pixel: " + MacRemoteAction(MacRemoteAction::playPause).localizedLabel(QuorLanguage::en),
         "Pixel: " + MacRemoteAction(MacRemoteAction::playPause).localizedLabel(QuorLanguage::tr), false},
    };
}

// Each row runs once per language, each time in a new world, so no toast or state from one run can
// satisfy the next.
TEST(LinkStudioViewModelToasts, EveryOperationToastsInEnglishAndTurkish) {
    for (const auto& row : toastRows()) {
        for (const QuorLanguage language : {QuorLanguage(QuorLanguage::en), QuorLanguage(QuorLanguage::tr)}) {
            StudioWorld world;
            row.prepare(world);
            auto& model = world.start();
            model.setLanguage(language);
            row.act(world, model);
            const auto& expected = language == QuorLanguage::en ? row.english : row.turkish;
            EXPECT_TRUE(waitUntil([&] { return toastIs(model, expected); }))
                << row.name << " in " << language.rawValue() << ": " << model.toastMessage().value_or("<none>");
            EXPECT_EQ(model.toastIsError(), row.isError) << row.name;
        }
    }
}

// The confirmation toast is already in the newly chosen language.
TEST(LinkStudioViewModelToasts, LanguageChangeAnnouncesItselfInTheNewLanguage) {
    StudioWorld world;
    auto& model = world.start();
    model.setLanguage(QuorLanguage::tr);
    EXPECT_EQ(model.toastMessage(), "Dil Türkçe olarak güncellendi");
    EXPECT_EQ(model.language(), QuorLanguage::tr);
    model.setLanguage(QuorLanguage::en);
    EXPECT_EQ(model.toastMessage(), "Language updated to English");
}

TEST(LinkStudioViewModelToasts, ANewerToastGetsItsFullTime) {
    StudioWorld world;
    // A 300 ms toast duration makes the timing below observable.
    world.environment.toastDuration = 300ms;
    auto& model = world.start();
    model.showToast("first", false);
    testing::spin(200ms);
    // The second toast comes 200 ms into the first one's 300 ms.
    model.showToast("second", true);
    testing::spin(200ms);
    // At 400 ms the first toast's time is over, so "second" still showing means its timer
    // restarted.
    EXPECT_EQ(model.toastMessage(), "second");
    EXPECT_TRUE(waitUntil([&] { return !model.toastMessage(); }, 2s));
    // Clearing the message leaves the error flag as it was.
    EXPECT_TRUE(model.toastIsError());  // keeps its value
}

TEST(LinkStudioViewModelToasts, PreferredPortBusyFallsBackToAnotherPort) {
    StudioWorld world;
    // Hold the preferred port.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(world.settings.serverPort);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    world.settings.autoStartServer = false;
    auto& model = world.start();
    // Started explicitly, since auto-start is off.
    model.startCompanionServer(false);
    ::close(holder);
    ASSERT_TRUE(model.isServerRunning());
    // The server runs on some other port, and the pairing URL must carry that actual port.
    EXPECT_NE(model.activeServerPort(), world.settings.serverPort);
    EXPECT_EQ(model.toastMessage(), "Port busy \u2014 started on " + std::to_string(model.activeServerPort()));
    EXPECT_NE(model.pairingURLString().find(":" + std::to_string(model.activeServerPort()) + "/?token="),
              std::string::npos);
}

// --- construction and shutdown ---

TEST(LinkStudioViewModel, StartsTheServerRefreshesDevicesAndPublishesTheTile) {
    StudioWorld world;
    // The captured listing has three devices, and only one of them is ready.
    world.fake.answer({"devices", "-l"}, testing::captured("devices-l-linux.txt"));
    auto& model = world.start();
    EXPECT_TRUE(model.isServerRunning());
    EXPECT_EQ(model.activeServerPort(), world.settings.serverPort);
    EXPECT_TRUE(model.pairingQRImage().has_value());
    // The server answers an authenticated status request on the preferred port right after
    // construction.
    EXPECT_EQ(testing::get(model.activeServerPort(), "/api/v1/status", world.pinHeader()).status, "200 OK");

    ASSERT_TRUE(waitUntil([&] { return model.androidDevices().size() == 3 && !model.isRefreshingDevices(); }));
    // The single ready device is selected.
    EXPECT_EQ(model.selectedAndroidSerial(), "R5CW30ABCDE");
    EXPECT_EQ(model.readyAndroidDevices().size(), 1u);
    const auto stored = world.store().loadPairedDevices();
    // Only the ready device is remembered (the status request above added its "lan:" peer).
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const auto& r) { return r.id.starts_with("adb:"); }), 1);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& r) { return r.id == "adb:R5CW30ABCDE"; }));

    // The telemetry bus under the world's "suite" directory, where the model publishes its tile
    // file.
    const QuorSuiteTelemetryBus bus(world.dir.path() / "suite");
    EXPECT_TRUE(std::filesystem::exists(bus.tileFile(QuorSuiteApp::corvane())));
    const auto port = model.activeServerPort();
    // Destroying the model removes the tile and stops the server, so the status request gets no
    // answer at all.
    world.model.reset();
    EXPECT_FALSE(std::filesystem::exists(bus.tileFile(QuorSuiteApp::corvane())));
    EXPECT_EQ(testing::get(port, "/api/v1/status").status, "");
}

// Polls that change nothing leave the tile and the paired devices' files alone (a
// synced write every few seconds); a change is published at once.
TEST(LinkStudioViewModel, PollsThatChangeNothingRewriteNoFile) {
    StudioWorld world;
    world.fake.answer({"devices", "-l"}, testing::captured("devices-l-linux.txt"));
    auto& model = world.start();
    ASSERT_TRUE(waitUntil([&] { return model.androidDevices().size() == 3 && !model.isRefreshingDevices(); }));
    const QuorSuiteTelemetryBus bus(world.dir.path() / "suite");
    // Returns 0 when `stat` fails, so the ASSERT_NEs below also prove both files exist.
    const auto inode = [](const std::filesystem::path& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    // Each write renames a new file into place.
    const auto tileFile = bus.tileFile(QuorSuiteApp::corvane());
    const auto pairedFile = world.storeDirectory() / LinkStore::pairedDevicesFileName;
    // Flushing first ensures the inodes are taken after any pending write.
    model.flushStorage();
    const auto published = inode(tileFile), paired = inode(pairedFile);
    ASSERT_NE(published, 0u);
    ASSERT_NE(paired, 0u);

    // Two polls of the same listing should change nothing and so write nothing.
    for (int round = 0; round < 2; ++round) {
        model.refreshAndroidDevices(true);
        ASSERT_TRUE(waitUntil([&] { return !model.isRefreshingDevices(); }));
    }
    EXPECT_EQ(inode(tileFile), published);
    EXPECT_EQ(inode(pairedFile), paired);

    // An empty listing is a real change, so the tile must be written again.
    world.fake.answer({"devices", "-l"}, "List of devices attached\n\n");
    model.refreshAndroidDevices(true);
    ASSERT_TRUE(waitUntil([&] { return model.androidDevices().empty() && !model.isRefreshingDevices(); }));
    EXPECT_NE(inode(tileFile), published);
}

TEST(LinkStudioViewModel, WithoutAutoStartNoListenerButAPairingCode) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    auto& model = world.start();
    EXPECT_FALSE(model.isServerRunning());
    // 0 stands for no active port while the server is stopped.
    EXPECT_EQ(model.activeServerPort(), 0);
    EXPECT_TRUE(model.pairingQRImage().has_value());
    // Nothing listens on the preferred port. An empty status means the connection got no reply.
    EXPECT_EQ(testing::get(world.settings.serverPort, "/api/v1/status").status, "");
}

// The old file is kept, and the person is told (toast, log, and the warnings for a banner).
TEST(LinkStudioViewModel, NonsenseSettingsStartWithDefaultsAndAWarning) {
    StudioWorld world;
    // A first model creates the store directory before the settings file is replaced with broken
    // JSON.
    world.start();
    world.model.reset();
    testing::writeFile(world.storeDirectory() / "settings.json", "{\"serverPort\": \"many\", [");
    // A new model over the same environment reads the broken file.
    world.model = std::make_unique<LinkStudioViewModel>(world.environment);
    // 54420 is the default port used in place of the unreadable value.
    EXPECT_EQ(world.model->settings().serverPort, 54420);
    const auto entries = world.environment.logger->recentEntries(50, QuorLogLevel::warn);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QuorLogEntry& e) {
        return e.category == "storage" && e.message.starts_with("Settings could not be read and were reset");
    }));
    ASSERT_EQ(world.model->storageWarnings().size(), 1u);
    const auto& warning = world.model->storageWarnings()[0];
    // The unreadable file is kept as a copy with exactly its original bytes.
    ASSERT_TRUE(warning.keptAs());
    EXPECT_EQ(files::readAll(*warning.keptAs()), "{\"serverPort\": \"many\", [");
    EXPECT_EQ(world.model->toastMessage(), warning.errorDescription(QuorLanguage::current()));
    EXPECT_TRUE(world.model->toastIsError());
}

// --- clipboard ---

TEST(LinkStudioViewModel, PhoneClipboardLandsOnTheDesktopAndIsNotSentBack) {
    StudioWorld world;
    // A short watch interval lets the loop run many times within the spins below.
    world.environment.clipboardWatchInterval = 30ms;
    world.settings.autoSyncClipboard = true;
    auto& model = world.start();
    const auto answer = post(model.activeServerPort(), "/api/v1/clipboard", R"({"text":"from phone","sender":"Pixel"})",
                             world.pinHeader());
    ASSERT_EQ(answer.status, "200 OK");
    // Recorded on the server's thread; the desktop's clipboard follows on the UI thread.
    ASSERT_TRUE(waitUntil([&] { return world.pasteboard->currentText == "from phone"; }));
    ASSERT_EQ(model.clipboardHistory().size(), 1u);
    EXPECT_EQ(model.clipboardHistory()[0].direction, ClipboardDirection::phoneToMac);
    ASSERT_EQ(world.store().loadClipboardHistory().size(), 1u);
    EXPECT_EQ(world.store().loadClipboardHistory()[0].id, model.clipboardHistory()[0].id);
    // About six watch intervals go by, so a loop that pushed the phone's text back would have
    // added a second entry.
    testing::spin(200ms);
    EXPECT_EQ(model.clipboardHistory().size(), 1u);  // the watch loop did not push it back
}

TEST(LinkStudioViewModel, WatchLoopPushesPlainTextButNeverSecrets) {
    StudioWorld world;
    world.environment.clipboardWatchInterval = 30ms;
    world.settings.autoSyncClipboard = true;
    auto& model = world.start();
    // Text marked with the password-manager hint type must not be pushed.
    world.pasteboard->userCopies("hunter2", {"text/plain", "x-kde-passwordManagerHint"});
    testing::spin(150ms);
    // Concealed text must not be pushed either.
    world.pasteboard->userCopies("one time", {"text/plain", "org.nspasteboard.ConcealedType"});
    testing::spin(150ms);
    EXPECT_TRUE(model.clipboardHistory().empty());
    // Text copied with no marker types is pushed, and the server then serves it.
    world.pasteboard->userCopies("meeting notes");
    ASSERT_TRUE(waitUntil([&] { return model.clipboardHistory().size() == 1; }));
    EXPECT_EQ(model.clipboardHistory()[0].direction, ClipboardDirection::macToPhone);
    const auto json = nlohmann::json::parse(testing::get(model.activeServerPort(), "/api/v1/clipboard", world.pinHeader()).body);
    EXPECT_EQ(json["text"], "meeting notes");
}

TEST(LinkStudioViewModel, ClipboardHistoryKeepsTheNewestHundred) {
    StudioWorld world;
    auto& model = world.start();
    // 101 pushes with a cap of 100: the newest, "text 100", is first and "text 0" is dropped.
    for (int i = 0; i < 101; ++i) model.pushMacClipboardToPhone("text " + std::to_string(i));
    ASSERT_EQ(model.clipboardHistory().size(), 100u);
    EXPECT_EQ(model.clipboardHistory().front().text, "text 100");
    EXPECT_EQ(model.clipboardHistory().back().text, "text 1");
    EXPECT_EQ(world.store().loadClipboardHistory().size(), 100u);
}

TEST(LinkStudioViewModel, PullTakesTheLatestPhoneEntry) {
    StudioWorld world;
    auto& model = world.start();
    model.handleIncomingPhoneClipboard(ClipboardSyncEntry(Uuid::random(), "phone text", "Pixel",
                                                          ClipboardDirection::phoneToMac,
                                                          QuorChecksum::sha256Hex("phone text"),
                                                          std::chrono::system_clock::now()));
    // The newer desktop entry and the changed pasteboard check that the pull takes the latest
    // phone entry, not the latest entry of any kind.
    model.pushMacClipboardToPhone("desk text");
    world.pasteboard->userCopies("other");
    model.pullLatestPhoneClipboardToMac();
    EXPECT_EQ(world.pasteboard->currentText, "phone text");
    EXPECT_EQ(model.toastMessage(), "Copied Synced Clipboard");
}

TEST(LinkStudioViewModel, PairingURLIsCopiedAsASecret) {
    StudioWorld world;
    auto& model = world.start();
    model.copyPairingURL();
    EXPECT_EQ(world.pasteboard->currentText, model.pairingURLString());
    // The pairing URL carries the password-manager hint, the same type the watch loop refuses to
    // push.
    EXPECT_NE(std::find(world.pasteboard->currentTypes.begin(), world.pasteboard->currentTypes.end(),
                        "x-kde-passwordManagerHint"),
              world.pasteboard->currentTypes.end());
}

// --- notifications ---

TEST(LinkStudioViewModel, PhoneNotificationIsStoredShownAndServed) {
    StudioWorld world;
    auto& model = world.start();
    const auto answer = post(model.activeServerPort(), "/api/v1/notifications",
                             R"({"app":"Bank","title":"Login","body":"Your code is 482913","device":"Pixel"})",
                             world.pinHeader());
    ASSERT_EQ(answer.status, "200 OK");
    // Recorded on the server's thread; the desktop notification follows on the UI thread.
    ASSERT_TRUE(waitUntil([&] { return world.desktopNotifications.size() == 1; }));
    ASSERT_EQ(model.notifications().size(), 1u);
    EXPECT_EQ(model.unreadNotificationCount(), 1);
    ASSERT_EQ(world.store().loadNotifications().size(), 1u);
    EXPECT_EQ(world.store().loadNotifications()[0].id, model.notifications()[0].id);
    ASSERT_EQ(world.desktopNotifications.size(), 1u);
    // The code in the body is extracted as the OTP and passed to the desktop notification.
    EXPECT_EQ(world.desktopNotifications[0].extractedOTP, "482913");
    model.markAllNotificationsRead();
    EXPECT_EQ(model.unreadNotificationCount(), 0);
    // Marking everything read is saved to the store, not only kept in memory.
    EXPECT_TRUE(world.store().loadNotifications()[0].isRead);
    model.removeNotification(model.notifications()[0].id);
    EXPECT_TRUE(world.store().loadNotifications().empty());
}

TEST(LinkStudioViewModel, DesktopNotificationsOnlyWhenEnabledAndInboxKeepsTwoHundred) {
    StudioWorld world;
    world.settings.notificationsEnabled = false;
    auto& model = world.start();
    // 201 notifications with a cap of 200: the inbox keeps the newest first, so "T0" is dropped.
    for (int i = 0; i < 201; ++i)
        model.handleIncomingPhoneNotification(MirroredNotification(Uuid::random(), "App", "T" + std::to_string(i), "b",
                                                                   "Pixel", std::chrono::system_clock::now()));
    // With notifications disabled, no desktop notification is shown, but the inbox still fills.
    EXPECT_TRUE(world.desktopNotifications.empty());
    ASSERT_EQ(model.notifications().size(), 200u);
    EXPECT_EQ(model.notifications().front().title, "T200");
    EXPECT_EQ(model.notifications().back().title, "T1");
}

// --- peers and credentials ---

TEST(LinkStudioViewModel, PeersComeFromAuthenticatedRequests) {
    StudioWorld world;
    auto& model = world.start();
    ASSERT_EQ(testing::get(model.activeServerPort(), "/api/v1/clipboard", world.pinHeader()).status, "200 OK");
    // A peer is recorded for an authenticated request, so the loopback client appears as one peer.
    ASSERT_TRUE(waitUntil([&] { return model.activeCompanionPeers().size() == 1; }));
    EXPECT_EQ(model.activeCompanionPeers()[0].remoteAddress, "127.0.0.1");
}

TEST(LinkStudioViewModel, NewCredentialsCloseStreamsOpenedWithTheOldOnes) {
    StudioWorld world;
    auto& model = world.start();
    const auto port = model.activeServerPort();
    testing::TestConnection stream(port);
    // Opens a long-lived event stream with the old PIN before the credentials change.
    ASSERT_TRUE(stream.send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n" + world.pinHeader() + "\r\n"));
    ASSERT_NE(stream.receiveUntil("\r\n\r\n", 5s).find("200 OK"), std::string::npos);
    model.regeneratePairingCredentials();
    // New credentials close the stream opened with the old ones, but the server keeps its port.
    EXPECT_TRUE(stream.waitForClose(5s));
    EXPECT_NE(model.settings().pairingPIN, world.settings.pairingPIN);
    EXPECT_EQ(world.store().loadSettings().pairingPIN, model.settings().pairingPIN);
    EXPECT_EQ(model.activeServerPort(), port);
    // The old PIN is refused and only the new one is accepted.
    EXPECT_EQ(testing::get(port, "/api/v1/clipboard", world.pinHeader()).status, "401 Unauthorized");
    EXPECT_EQ(testing::get(port, "/api/v1/clipboard", "X-Corvane-Pin: " + model.settings().pairingPIN + "\r\n").status,
              "200 OK");
}

TEST(LinkStudioViewModel, SettingsChangesAreSavedAndReachTheURLs) {
    StudioWorld world;
    auto& model = world.start();
    int hideCalls = 0;
    // Adds 1 for true and 100 for false, so a total of 1 means exactly one call, with true.
    model.onHideDockIconChanged = [&](bool hide) { hideCalls += hide ? 1 : 100; };
    model.updateSettings(false, [](LinkSettings& s) {
        s.requireAuthentication = false;
        s.hideDockIcon = true;
        s.defaultScrcpyPreset = ScrcpyPreset::keepScreenOff;
    });
    EXPECT_EQ(hideCalls, 1);
    EXPECT_EQ(model.selectedScrcpyPreset(), ScrcpyPreset::keepScreenOff);
    // With authentication off, neither the pairing nor the viewer URL carries a token, and an
    // unauthenticated request succeeds.
    EXPECT_EQ(model.pairingURLString().find("?token="), std::string::npos);
    EXPECT_EQ(model.displayViewerURLString().find("?token="), std::string::npos);
    EXPECT_FALSE(world.store().loadSettings().requireAuthentication);
    EXPECT_EQ(testing::get(model.activeServerPort(), "/api/v1/clipboard").status, "200 OK");
}

// --- devices ---

TEST(LinkStudioViewModel, MirrorStartsAndEndsWithTheScrcpyProcess) {
    StudioWorld world;
    world.fake.answer({"devices", "-l"}, testing::captured("devices-l-linux.txt"));
    auto& model = world.start();
    ASSERT_TRUE(waitUntil([&] { return model.readyAndroidDevices().size() == 1; }));
    model.launchMirror(model.readyAndroidDevices()[0]);
    EXPECT_EQ(model.activeMirrorSerials(), std::set<std::string>{"R5CW30ABCDE"});
    // The toast joins the device's display name with the selected preset's English title.
    EXPECT_EQ(model.toastMessage(), "Mirroring " + model.readyAndroidDevices()[0].displayName() + " (" +
                                        model.selectedScrcpyPreset().localizedTitle(QuorLanguage::en) + ")");
    model.stopMirror("R5CW30ABCDE");
    EXPECT_TRUE(model.activeMirrorSerials().empty());
}

TEST(LinkStudioViewModel, RefreshWhileRefreshingStartsNoSecondListing) {
    StudioWorld world;
    world.fake.answer({"devices", "-l"}, testing::captured("devices-l-linux.txt"));
    auto& model = world.start();
    // Construction has already started a listing, so the refresh below comes while one is running.
    ASSERT_TRUE(model.isRefreshingDevices());
    model.refreshAndroidDevices(true);
    ASSERT_TRUE(waitUntil([&] { return !model.isRefreshingDevices(); }));
    model.waitForBackgroundWork();
    const auto calls = world.fake.adbCalls();
    // Only one "devices -l" call was made in total.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::vector<std::string>{"devices", "-l"}), 1);
}

TEST(LinkStudioViewModel, PullRecordsTheTransferAndSavesIt) {
    StudioWorld world;
    // The script writes the five bytes "photo" to `$5`, the local destination, so the recorded
    // size is 5.
    world.fake.script({"-s", "S", "pull"}, "printf photo > \"$5\"\necho \"$4: 1 file pulled\"\n");
    auto& model = world.start();
    // The download folder is created before the pull.
    std::filesystem::create_directories(world.settings.downloadDirectory);
    model.pullRemoteFile("/sdcard/Download/photo.jpg", device("S", true));
    ASSERT_TRUE(waitUntil([&] { return model.transferRecords().size() == 1; }));
    EXPECT_EQ(model.transferRecords()[0].direction, TransferDirection::adbPull);
    EXPECT_EQ(model.toastMessage(), "Pulled " + model.transferRecords()[0].fileName + " to Corvane downloads");
    ASSERT_EQ(world.store().loadTransfers().size(), 1u);
    EXPECT_EQ(world.store().loadTransfers()[0].id, model.transferRecords()[0].id);
    EXPECT_EQ(model.transferRecords()[0].sizeBytes, 5);
}

// --- URL commands and suite commands ---

TEST(LinkStudioViewModel, URLCommandsRunTheirOperations) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    // The person allows whatever a link asks (what waits for that: the test below).
    world.environment.confirmURLCommand = [](const LinkURLCommand&, QuorLanguage, std::function<void(bool)> answer) {
        answer(true);
    };
    auto& model = world.start();
    // Waits for the refresh started at construction, so the later "Found 0" toast comes from the
    // mirror command.
    ASSERT_TRUE(waitUntil([&] { return !model.isRefreshingDevices(); }));

    // Each open, qr, mirror and pair command asks for the window. `openRequests` counts them,
    // reaching 5 after pair.
    model.handleURLCommand(*LinkURLCommand::parse("corvane://open/Settings"));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::settings);
    EXPECT_EQ(world.openRequests, 1);
    model.handleURLCommand(*LinkURLCommand::parse("corvane://open?tab=Display"));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::settings);
    EXPECT_EQ(world.openRequests, 2);
    model.handleURLCommand(*LinkURLCommand::parse("corvane://open/qr"));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::companion);

    // No ready device: the devices tab and a visible refresh.
    model.handleURLCommand(*LinkURLCommand::parse("corvane://mirror"));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::devices);
    EXPECT_EQ(world.openRequests, 4);
    EXPECT_TRUE(waitUntil([&] { return toastIs(model, "Found 0 Android device(s)"); }));

    // Pair starts the stopped server without a toast.
    model.showToast("before", false);
    model.handleURLCommand(*LinkURLCommand::parse("corvane://pair"));
    EXPECT_TRUE(model.isServerRunning());
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::companion);
    EXPECT_EQ(model.toastMessage(), "before");

    model.handleURLCommand(*LinkURLCommand::parse("corvane://clipboard"));
    // The clipboard command pushes, and the empty pasteboard gives the error toast.
    EXPECT_EQ(model.toastMessage(), "PC clipboard has no text to push.");
    model.handleURLCommand(*LinkURLCommand::parse("corvane://display/stop"));
    EXPECT_EQ(model.toastMessage(), "PC clipboard has no text to push.");  // not streaming: nothing to stop
    EXPECT_EQ(world.openRequests, 5);

    const auto entries = world.environment.logger->recentEntries(100, QuorLogLevel::info);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QuorLogEntry& e) {
        return e.category == "url" && e.message == "Handling URL command: open(tab: \"settings\")";
    }));
}

// Any web page can open a corvane:// link: a command that would share something asks the
// person first and does nothing until they allow it; one question at a time. Work in a
// Corvane window at that moment counts as asking.
TEST(LinkStudioViewModel, LinksThatShareWaitForThePersonsAnswer) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    // Holds each asked command with its answer callback, so the test decides later whether to
    // allow it.
    std::vector<std::pair<LinkURLCommand, std::function<void(bool)>>> questions;
    bool interacting = false;
    world.environment.confirmURLCommand = [&](const LinkURLCommand& command, QuorLanguage,
                                              std::function<void(bool)> answer) {
        questions.emplace_back(command, std::move(answer));
    };
    world.environment.isUserInteracting = [&] { return interacting; };
    auto& model = world.start();
    world.pasteboard->userCopies("copied password");
    // A snapshot of the change count, so any pasteboard write by a refused command would show up.
    const auto pasteboardChanges = world.pasteboard->count;
    model.showToast("before", false);
    const auto nothingShared = [&](const std::string& url) {
        EXPECT_FALSE(model.isServerRunning()) << url;
        EXPECT_FALSE(model.isDisplayStreaming()) << url;
        EXPECT_TRUE(model.clipboardHistory().empty()) << url;
        EXPECT_EQ(world.pasteboard->count, pasteboardChanges) << url;
        EXPECT_EQ(model.toastMessage(), "before") << url;
    };

    for (const std::string url : {"corvane://display/start", "corvane://display", "corvane://clipboard",
                                  "corvane://clipboard/pull", "corvane://pair"}) {
        questions.clear();
        model.handleURLCommand(*LinkURLCommand::parse(url));
        ASSERT_EQ(questions.size(), 1u) << url;
        // A toggle of a stopped display asks about starting it.
        const auto command = *LinkURLCommand::parse(url);
        // The command asked about is the one given, except that a toggle of the stopped display
        // asks about starting it.
        EXPECT_EQ(questions[0].first,
                  command == LinkURLCommand::displayToggle() ? LinkURLCommand::displayStart() : command);
        nothingShared(url);
        // While one question is open, a second sharing command is neither asked about nor run.
        model.handleURLCommand(LinkURLCommand::displayStart());
        EXPECT_EQ(questions.size(), 1u) << "a second question while one is open";
        // Refusing leaves everything unshared.
        questions[0].second(false);
        nothingShared(url);
    }
    // No refused or unanswered command opened the window.
    EXPECT_EQ(world.openRequests, 0);

    // At work in Corvane: the push runs at once.
    interacting = true;
    questions.clear();
    // While the person is interacting, the push runs without asking and takes the current
    // pasteboard text.
    model.handleURLCommand(LinkURLCommand::clipboardPush());
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(model.clipboardHistory().size(), 1u);
    EXPECT_EQ(model.clipboardHistory()[0].text, "copied password");

    // Allowed: the pairing screen with the server running.
    interacting = false;
    model.handleURLCommand(LinkURLCommand::pair());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(model.isServerRunning());
    // The pair command waits until it is allowed. Once allowed, it starts the server, shows the
    // companion tab and opens the window.
    questions[0].second(true);
    EXPECT_TRUE(model.isServerRunning());
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::companion);
    EXPECT_EQ(world.openRequests, 1);

    const auto entries = world.environment.logger->recentEntries(200, QuorLogLevel::info);
    const auto logged = [&](const std::string& message) {
        return std::any_of(entries.begin(), entries.end(), [&](const QuorLogEntry& e) { return e.message == message; });
    };
    EXPECT_TRUE(logged("URL command refused: displayStart"));
    EXPECT_TRUE(logged("URL command allowed: pair"));
}

// Without anyone to ask (no dialog), a sharing link does nothing; open and mirror never ask.
TEST(LinkStudioViewModel, SharingLinksWithNobodyToAskDoNothing) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    auto& model = world.start();
    // With no `confirmURLCommand` set there is nobody to ask, so pair does nothing, not even open
    // the window.
    model.handleURLCommand(LinkURLCommand::pair());
    EXPECT_FALSE(model.isServerRunning());
    EXPECT_EQ(world.openRequests, 0);
    model.handleURLCommand(LinkURLCommand::open("display"));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::display);
    EXPECT_EQ(world.openRequests, 1);
}

TEST(LinkStudioViewModel, URLMirrorPicksTheNamedReadyDevice) {
    StudioWorld world;
    world.fake.answer({"devices", "-l"}, testing::captured("devices-l-linux.txt"));
    auto& model = world.start();
    ASSERT_TRUE(waitUntil([&] { return model.readyAndroidDevices().size() == 1; }));
    model.handleURLCommand(*LinkURLCommand::parse("corvane://mirror?serial=R5CW30ABCDE"));
    EXPECT_EQ(model.activeMirrorSerials(), std::set<std::string>{"R5CW30ABCDE"});
    EXPECT_EQ(world.openRequests, 0);
}

TEST(LinkStudioViewModel, SuiteConnectCommandPicksTabAndAction) {
    StudioWorld world;
    world.fake.answer({"devices", "-l"}, testing::captured("devices-l-linux.txt"));
    world.fake.answer({"connect", "192.168.1.50:5555"}, "connected to 192.168.1.50:5555\n");
    auto& model = world.start();
    ASSERT_TRUE(waitUntil([&] { return model.readyAndroidDevices().size() == 1; }));
    // Builds a connect command sent from the suite to this app, with an optional payload.
    const auto command = [](std::optional<std::string> payload) {
        return QuorSuiteCommandEnvelope::make(QuorSuiteCommandKind::linkConnectDevice(), QuorSuiteApp::corvane(),
                                              QuorSuiteApp::corvane(), std::nullopt, std::nullopt, std::move(payload));
    };
    // An unknown serial that is not an address leads to the companion tab.
    model.handleSuiteCommand(command("unknown-serial"));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::companion);
    // The payload is trimmed and taken as an address: the devices tab opens and adb's connect
    // output becomes the toast.
    model.handleSuiteCommand(command(" 192.168.1.50:5555 "));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::devices);
    EXPECT_TRUE(waitUntil([&] { return toastIs(model, "connected to 192.168.1.50:5555"); }));
    model.setSelectedTab(LinkStudioTab::display);
    // With no payload the command goes to the devices tab.
    model.handleSuiteCommand(command(std::nullopt));
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::devices);
    // A known ready serial starts mirroring that device.
    model.handleSuiteCommand(command("R5CW30ABCDE"));
    EXPECT_EQ(model.activeMirrorSerials(), std::set<std::string>{"R5CW30ABCDE"});
    // Each of the four commands asked for the window once.
    EXPECT_EQ(world.openRequests, 4);
}

// --- files ---

TEST(LinkStudioViewModel, OfferedFilesAreHashedAndFoldersSkipped) {
    StudioWorld world;
    auto& model = world.start();
    const auto file = world.dir.write("share/report.pdf", "abc");
    model.showToast("before", false);
    // A folder and a missing path are both skipped without any toast.
    model.addFilesToPhoneDownloadQueue({world.dir.path() / "share", world.dir.path() / "missing"});
    model.waitForBackgroundWork();
    testing::spin(50ms);
    EXPECT_TRUE(model.sharedFiles().empty());
    EXPECT_EQ(model.toastMessage(), "before");
    model.addFilesToPhoneDownloadQueue({file});
    ASSERT_TRUE(waitUntil([&] { return model.sharedFiles().size() == 1; }));
    const auto& item = model.sharedFiles()[0];
    EXPECT_EQ(item.sha256Hex, QuorChecksum::sha256Hex("abc"));
    // A shared file's id is 12 characters long, and its hash and size are of the file's contents.
    EXPECT_EQ(item.id.size(), 12u);
    EXPECT_EQ(item.sizeBytes, 3);
    model.revealPathInFileManager(file);
    // For a path that no longer exists, the reveal opens the download folder instead, creating it
    // if needed.
    model.revealPathInFileManager(world.dir.path() / "gone.txt");
    ASSERT_EQ(world.revealed.size(), 2u);
    EXPECT_TRUE(world.revealed[0].second);
    EXPECT_EQ(world.revealed[1].first, std::filesystem::path(world.settings.downloadDirectory));
    EXPECT_TRUE(std::filesystem::is_directory(world.settings.downloadDirectory));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(LinkStudioViewModel, DeviceLogKeepsTheLastFourHundredLines) {
    testing::StudioWorld world;
    std::string output;
    // 450 numbered log lines, 50 more than the cap.
    for (int i = 1; i <= 450; ++i) output += "I/Tag( 1): line " + std::to_string(i) + "\n";
    // The fake logcat prints the lines and then keeps running, as a live logcat does.
    world.fake.hang({"-s", "S", "logcat"}, output);
    auto& model = world.start();
    AndroidDevice phone;
    phone.serial = "S";
    phone.state = AndroidDeviceState::Kind::device;
    model.toggleLogcat(phone);
    EXPECT_TRUE(model.isLogcatActive());
    ASSERT_TRUE(testing::waitUntil([&] {
        // Waits for the last line, since the lines arrive in the background.
        return !model.logcatLines().empty() && model.logcatLines().back() == "I/Tag( 1): line 450";
    }));
    ASSERT_EQ(model.logcatLines().size(), LinkStudioViewModel::maxLogcatLines);
    // With 450 lines and a cap of 400, the first kept line is 450 − 400 + 1 = 51.
    EXPECT_EQ(model.logcatLines().front(), "I/Tag( 1): line 51");
    // The second toggle stops the stream, and clearing empties the kept lines.
    model.toggleLogcat(phone);
    EXPECT_FALSE(model.isLogcatActive());
    model.clearLogcat();
    EXPECT_TRUE(model.logcatLines().empty());
}

}  // namespace
}  // namespace corvane
