// Live progress and cancel of the adb transfers (push, APK install, pull) in the view model.
// The fake adb of these tests prints adb's progress lines whatever its output is (pipe or
// terminal), so they hold however the real adb is run.

#include <gtest/gtest.h>

#include <QObject>

#include <string>
#include <vector>

#include "StudioTestSupport.hpp"
#include "app/LinkTransferProgress.hpp"
#include "app/LinkTransferRun.hpp"
#include "kit/localization/LocalizationTestSupport.hpp"
#include "kit/localization/QuorLocalizationStore.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

AndroidDevice readyDevice() {
    AndroidDevice d;
    d.serial = "S";
    d.state = AndroidDeviceState::Kind::device;
    return d;
}

// A bash body for the fake adb: adb's progress lines for `percents`, `pause` seconds apart, then `tail`.
std::string progressScript(const std::vector<int>& percents, const char* pause, const std::string& tail = "") {
    std::string body = "for p in";
    for (const int percent : percents) body += " " + std::to_string(percent);
    // Each line ends in a carriage return, not a newline, so the reader has to split on `\r`.
    // `%3d` pads the number, giving for example "[ 10%]". In a bash printf format, `%%` prints a
    // single percent sign.
    body += std::string("; do printf '[%3d%%] /sdcard/Download/x\\r' \"$p\"; sleep ") + pause + "; done\n" + tail;
    return body;
}

// Every state the view model announced while transfers ran.
struct ProgressLog {
    // Each emission stores a snapshot of `transferProgress()` as it was at that moment, so
    // `states` is the ordered sequence the UI saw. Using the model as the context object ties the
    // connection to the model's lifetime.
    explicit ProgressLog(LinkStudioViewModel& model) {
        QObject::connect(&model, &LinkStudioViewModel::transferProgressChanged, &model,
                         [this, &model] { states.push_back(model.transferProgress()); });
    }
    // An empty optional stands for an announcement that no transfer is running.
    std::vector<std::optional<LinkTransferProgress>> states;
};

TEST(LinkStudioTransfers, PushShowsEachFileWithItsPercentBytesAndPlace) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    // The script is picked by the "-s S push" prefix, so `$4` is the local file: `$1` to `$3` are
    // -s, S and push. The tail prints adb's final "1 file pushed" line.
    world.fake.script({"-s", "S", "push"}, progressScript({10, 30, 50, 70, 90, 100}, "0.12", "echo \"$4: 1 file pushed\"\n"));
    // The sizes 1000 and 2000 differ so that `totalBytes` shows which file each state belongs to.
    const auto first = world.dir.write("a.bin", std::string(1000, 'a'));
    const auto second = world.dir.write("b.bin", std::string(2000, 'b'));
    auto& model = world.start();
    ProgressLog log(model);

    model.pushFiles({first, second}, readyDevice());
    // The flag is already true when `pushFiles` returns, before any adb output has been read.
    EXPECT_TRUE(model.isTransferring());
    ASSERT_TRUE(waitUntil([&] { return model.transferRecords().size() == 2 && !model.isTransferring(); }));

    ASSERT_FALSE(log.states.empty());
    // The last announcement clears the progress, so a finished batch leaves nothing on screen.
    EXPECT_EQ(log.states.back(), std::nullopt);
    std::vector<int> positions;
    int withPercent = 0;
    for (const auto& state : log.states) {
        if (!state) continue;
        EXPECT_EQ(state->kind, TransferDirection::adbPush);
        EXPECT_EQ(state->count, 2);
        EXPECT_EQ(state->fileName, state->position == 1 ? "a.bin" : "b.bin");
        ASSERT_TRUE(state->totalBytes);
        EXPECT_EQ(*state->totalBytes, state->position == 1 ? 1000 : 2000);
        // Only changes of position are recorded. {1, 2} therefore proves the files ran in the
        // order given and the position never went back.
        if (positions.empty() || positions.back() != state->position) positions.push_back(state->position);
        if (state->percent) {
            ++withPercent;
            // Bytes are derived from the percent using integer arithmetic. For example, b.bin at
            // 30 % gives 2000 * 30 / 100 = 600.
            EXPECT_EQ(state->bytes, *state->totalBytes * *state->percent / 100);
        }
    }
    EXPECT_EQ(positions, (std::vector<int>{1, 2}));
    // Twelve percent lines are printed in total, but announcements may be merged, so only four are
    // required.
    EXPECT_GE(withPercent, 4);
    // -1 and an empty string are the flat accessors' idle values once the progress is cleared.
    EXPECT_EQ(model.transferPercent(), -1);
    EXPECT_EQ(model.transferFileName(), QString());
    EXPECT_EQ(model.toastMessage(), "Pushed b.bin");
    EXPECT_FALSE(model.toastIsError());
}

TEST(LinkStudioTransfers, AFloodOfProgressLinesReachesTheUIThreadAtMostTenTimesASecond) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    // 1..100 three times over as fast as bash prints, with a pause after the first round.
    const std::string round = "for p in $(seq 1 100); do printf '[%3d%%] /sdcard/x\\r' \"$p\"; done\n";
    // Three rounds of 100 lines each, with a pause between rounds so that a later 100 % is
    // announced separately.
    world.fake.script({"-s", "S", "install", "-r"}, round + "sleep 0.3\n" + round + round + "echo Success\n");
    auto& model = world.start();
    ProgressLog log(model);
    // The clock starts before the install, so the measured time bounds how many 100 ms slots can
    // have been announced.
    const auto started = std::chrono::steady_clock::now();
    model.installAPKFiles({world.dir.write("big.apk", std::string(4096, 'x'))}, readyDevice());
    ASSERT_TRUE(waitUntil([&] { return !model.isTransferring(); }));
    // Worked bound: a run of 0.5 s allows at most 2 + 3 + 5 + 1 = 11 states, against the 300
    // progress lines printed.
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The start, one per 100 ms, each 100 %, and the end.
    EXPECT_LE(static_cast<double>(log.states.size()), 2 + 3 + seconds * 10 + 1) << seconds;
    // At least the start, one update and the end.
    EXPECT_GE(log.states.size(), 3u);
    EXPECT_EQ(model.toastMessage(), "Installed big.apk on S");
}

TEST(LinkStudioTransfers, CancelStopsTheRunningAdbAndTheRestOfTheBatch) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    // Prints a single 5 % line and then `exec`s sleep. The shell is replaced, so the recorded pid
    // is the sleeping process the cancel has to end.
    world.fake.script({"-s", "S", "push"}, "printf '[  5%%] /sdcard/Download/a.bin\\n'\nexec sleep 30\n");
    auto& model = world.start();
    const std::vector<std::filesystem::path> files{world.dir.write("a.bin", "aaaa"), world.dir.write("b.bin", "bbbb"),
                                                   world.dir.write("c.bin", "cccc")};
    model.pushFiles(files, readyDevice());
    // Seeing 5 % means the first file's adb is running, so the cancel hits it mid-transfer.
    ASSERT_TRUE(waitUntil([&] { return model.transferPercent() == 5; }));
    EXPECT_EQ(model.transferPosition(), 1);
    EXPECT_EQ(model.transferCount(), 3);
    EXPECT_EQ(model.transferKindText(), "adbPush");

    // Counts the recorded adb calls whose third argument is "push", meaning one per file started.
    const auto pushes = [&] {
        int count = 0;
        for (const auto& call : world.fake.adbCalls()) count += call.size() > 2 && call[2] == "push";
        return count;
    };
    // The files run one after another, so only a.bin's adb has started at this point.
    ASSERT_EQ(pushes(), 1);
    const pid_t adb = world.fake.adbCallPids().back();
    model.cancelTransfer();
    // The 5 s limit is well below the script's 30 s sleep, so only the cancel can end the run in
    // time.
    ASSERT_TRUE(waitUntil([&] { return !model.isTransferring(); }, 5s));
    // The adb process has been killed and waited for, not left as a zombie.
    EXPECT_TRUE(testing::isReaped(adb));
    // The toast names the file that was running when the cancel came, and it is not an error.
    EXPECT_EQ(model.toastMessage(), "Transfer of a.bin cancelled");
    EXPECT_FALSE(model.toastIsError());
    // Waiting out background work and the event loop gives any queued b.bin or c.bin push time to
    // start. The count staying at 1 proves they never did.
    model.waitForBackgroundWork();
    testing::spin(100ms);
    EXPECT_EQ(pushes(), 1);
    // A cancelled file is neither recorded in memory nor saved to the store.
    EXPECT_TRUE(model.transferRecords().empty());
    EXPECT_TRUE(world.store().loadTransfers().empty());
}

TEST(LinkStudioTransfers, OneTransferAtATimeAndAFailureIsNoSuccess) {
    StudioWorld world;
    world.settings.autoStartServer = false;
    world.fake.script({"-s", "S", "pull"}, "printf '[ 40%%] x\\n'\nexec sleep 30\n");
    // The answer to the shell `stat` call gives the phone file's size before the pull reports any
    // percent.
    world.fake.answer({"-s", "S", "shell", "stat"}, "81a4:5000000\n");
    auto& model = world.start();
    model.pullRemoteFile("/sdcard/DCIM/clip.mp4", readyDevice());
    ASSERT_TRUE(waitUntil([&] { return model.transferPercent() == 40; }));
    EXPECT_EQ(model.transferFileName(), "clip.mp4");
    EXPECT_EQ(model.transferKindText(), "adbPull");
    // The phone's file: its size comes from the phone (a regular file, mode 81a4, of 5 MB).
    EXPECT_EQ(model.transferTotalBytes(), 5'000'000);
    // 40 % of 5,000,000 bytes = 2,000,000.
    EXPECT_EQ(model.transferBytes(), 2'000'000);

    // Switches to Turkish, so the refusal and cancel toasts below are checked in that language.
    model.setLanguage(QuorLanguage::tr);
    model.pushFiles({world.dir.write("a.bin", "a")}, readyDevice());
    // A second transfer started while the pull runs is refused with an error toast, and the
    // running transfer stays as it was.
    EXPECT_EQ(model.toastMessage(), "Başka bir aktarım sürüyor. Bitmesini bekleyin veya iptal edin.");
    EXPECT_TRUE(model.toastIsError());
    EXPECT_EQ(model.transferKindText(), "adbPull");
    model.cancelTransfer();
    ASSERT_TRUE(waitUntil([&] { return !model.isTransferring(); }, 5s));
    EXPECT_EQ(model.toastMessage(), "clip.mp4 aktarımı iptal edildi");
    // The cancelled pull leaves nothing behind in the download folder.
    EXPECT_TRUE(std::filesystem::is_empty(world.settings.downloadDirectory) ||
                !std::filesystem::exists(world.settings.downloadDirectory));

    // The first file fails, the second goes on; only the second is recorded.
    model.setLanguage(QuorLanguage::en);
    // For any path ending in bad.bin, the script prints a progress line, writes an adb error to
    // stderr and exits 1. Every other file succeeds.
    world.fake.script({"-s", "S", "push"},
                      "if [[ $4 == *bad.bin ]]; then printf '[ 50%%] x\\n'; echo 'adb: error: no space left' >&2; exit 1; fi\n"
                      "echo \"$4: 1 file pushed\"\n");
    ProgressLog log(model);
    model.pushFiles({world.dir.write("bad.bin", "b"), world.dir.write("good.bin", "g")}, readyDevice());
    ASSERT_TRUE(waitUntil([&] { return !model.isTransferring(); }));
    // The failure is not recorded, and it does not stop the rest of the batch.
    ASSERT_EQ(model.transferRecords().size(), 1u);
    EXPECT_EQ(model.transferRecords()[0].fileName, "good.bin");
    EXPECT_EQ(model.toastMessage(), "Pushed good.bin");
}

TEST(LinkTransferProgress, TextsInEnglishAndTurkish) {
    struct Row {
        LinkTransferProgress progress;
        QuorLanguage language;
        std::string title, position, figures;
    };
    // Every row uses the file name "f". Only the kind, position and figures vary.
    const auto make = [](TransferDirection kind, int position, int count, std::optional<int> percent,
                         std::optional<std::int64_t> total, std::optional<std::int64_t> bytes, std::optional<double> rate) {
        return LinkTransferProgress{kind, "f", position, count, percent, total, bytes, rate};
    };
    // The figures use decimal units: 840,000,000 bytes gives "840.0 MB", 2,000,000,000 gives "2.0
    // GB", and a rate of 35,100,000 gives "35.1 MB/s". Turkish puts the total first. With a count
    // of 1 the position text is empty. With only a total, "1.5 kB" comes from 1500 bytes. With
    // only a percent, the figures are empty.
    const std::vector<Row> rows{
        {make(TransferDirection::adbPush, 2, 5, 42, 2'000'000'000, 840'000'000, 35'100'000), QuorLanguage::en,
         "Sending to the phone", "2 of 5", "840.0 MB of 2.0 GB \u00B7 35.1 MB/s"},
        {make(TransferDirection::adbPush, 2, 5, 42, 2'000'000'000, 840'000'000, 35'100'000), QuorLanguage::tr,
         "Telefona gönderiliyor", "2 / 5", "2.0 GB içinden 840.0 MB \u00B7 35.1 MB/s"},
        {make(TransferDirection::apkInstall, 1, 1, std::nullopt, 1500, std::nullopt, std::nullopt), QuorLanguage::en,
         "Installing on the phone", "", "1.5 kB"},
        {make(TransferDirection::adbPull, 1, 1, 7, std::nullopt, std::nullopt, std::nullopt), QuorLanguage::tr,
         "Bu PC'ye kopyalanıyor", "", ""},
        {make(TransferDirection::adbPull, 1, 1, 7, std::nullopt, std::nullopt, std::nullopt), QuorLanguage::en,
         "Copying to this PC", "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.progress.title(row.language), row.title);
        EXPECT_EQ(row.progress.positionText(row.language), row.position);
        EXPECT_EQ(row.progress.figuresText(row.language), row.figures);
    }
}

using LinkTransferTextsInGerman = testing::IsolatedLocalization;

TEST_F(LinkTransferTextsInGerman, ComeFromTheShippedCatalog) {
    // Points the resource lookup at the source tree's resources directory, then reloads so the
    // German catalog is read from there.
    testing::ScopedEnv resources("CORVANE_RESOURCES_DIR", (std::filesystem::path(CORVANE_SOURCE_DIR) / "resources").string());
    QuorLocalizationStore::shared().reloadCatalogs();
    const LinkTransferProgress push{TransferDirection::adbPush, "a.bin", 1, 1, 5, 100, 5, std::nullopt};
    EXPECT_EQ(push.title(QuorLanguage::de), "Wird an das Telefon gesendet");
    // The German text comes from the catalog, not from the arguments passed to `quorText`.
    EXPECT_EQ(quorText("Transfer of a.bin cancelled", "", QuorLanguage::de), "Übertragung von a.bin abgebrochen");
    EXPECT_EQ(quorText("Cancel", "İptal", QuorLanguage::de), "Abbrechen");
}

TEST(LinkTransferRun, ReadsChunksOfAnySizeAnnouncesOnceUntilTakenAndStopsAfterCancel) {
    int notices = 0;
    // A run of two files whose callback counts announcements.
    LinkTransferRun run(TransferDirection::adbPush, 2, [&] { ++notices; });
    // Starting the first file gives a token and announces once.
    ASSERT_NE(run.begin(1, "a", 200), nullptr);
    EXPECT_EQ(notices, 1);
    // "[ 10%]" is split across two chunks and the next one across two more, so the reader has to
    // keep partial text between feeds.
    run.feed("[ 1");
    run.feed("0%] /sdcard/a\r[ 25");
    run.feed("%] /sdcard/a\r");
    // Both updates land while the first notice is still untaken, so no second notice is sent.
    EXPECT_EQ(notices, 1);  // nobody looked yet
    // `take` returns the latest state: 25 % of 200 bytes = 50.
    auto progress = run.take();
    EXPECT_EQ(progress.percent, 25);
    EXPECT_EQ(progress.bytes, 50);
    // "99 percent" does not match the bracketed "NN%" form, so it changes nothing and sends no
    // notice.
    run.feed("adb: error: something 99 percent\n");  // no "NN%": no news
    EXPECT_EQ(notices, 1);
    // After a `take`, the next change announces again.
    run.feed("[ 30%] /sdcard/a\n");
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(run.take().percent, 30);

    // The second file has an unknown size, so no bytes can be derived for it.
    const auto token = run.begin(2, "b", std::nullopt);
    ASSERT_NE(token, nullptr);
    progress = run.take();
    EXPECT_EQ(progress.percent, std::nullopt);  // a new file starts over
    EXPECT_EQ(progress.position, 2);
    EXPECT_EQ(progress.fileName, "b");
    // Cancelling marks the running file's token, and after that `begin` returns null, so no
    // further file of the batch starts.
    run.cancel();
    EXPECT_TRUE(token->isCancelled());
    EXPECT_EQ(run.begin(3, "c", std::nullopt), nullptr);
}

}  // namespace
}  // namespace corvane
