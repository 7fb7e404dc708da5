// The studio window's responsiveness on the offscreen platform, with the fake adb:
//  1. first shown: from spawning this program until the studio window's first paint is
//     done (median of rounds), next to an empty QMainWindow shown by the same program;
//  2. tab switches: one switch including the synchronous repaint of the window, next to
//     a bare repaint of the same window;
//  3. the devices tab with 50 devices while the device log streams 20,000 lines at
//     2,000 lines per second: the UI thread's CPU share and the gaps between the ticks of
//     a 60 Hz frame timer, next to the same window idle.
// Usage: bench_studio_views [ROUNDS] (default 5).

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "StudioTestSupport.hpp"
#include "app/LinkStudioWindowController.hpp"
#include "app/views/DevicesMirrorTabView.hpp"
#include "app/views/MainLinkStudioView.hpp"
#include "core/android/AndroidTestSupport.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

constexpr int streamSeconds = 10;
constexpr int linesPerBatch = 200;  // every 0.1 s

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double threadCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5))];
}

// Runs until `widget` has been painted once, then a turn more so the paint has finished.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    bool done = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done) QTimer::singleShot(0, this, [this] { done = true; });
        return false;
    }
};

// Fifty phones, ten of them on Wi-Fi, each answering every step of the device facts.
void fiftyDevices(corvane::testing::StudioWorld& world) {
    std::string list = "List of devices attached\n";
    for (int i = 0; i < 50; ++i) {
        char serial[32];
        std::snprintf(serial, sizeof serial, i < 40 ? "BENCH%02d" : "192.168.1.%d:5555", i < 40 ? i : 100 + i);
        list += std::string(serial) + " device " + (i < 40 ? "usb:1-" + std::to_string(i) + " " : "") +
                "product:panther model:Pixel_" + std::to_string(i) + " device:panther transport_id:" +
                std::to_string(i + 1) + "\n";
        world.fake.answer({"-s", serial, "shell", "getprop", "ro.product.manufacturer"}, "Google\n");
        world.fake.answer({"-s", serial, "shell", "getprop", "ro.product.model"}, "Pixel " + std::to_string(i) + "\n");
        world.fake.answer({"-s", serial, "shell", "getprop", "ro.build.version.release"}, "14\n");
        world.fake.answer({"-s", serial, "shell", "dumpsys", "battery"}, corvane::testing::captured("battery-samsung-s23.txt"));
        world.fake.answer({"-s", serial, "shell", "wm", "size"}, corvane::testing::captured("wm-size-override.txt"));
        world.fake.answer({"-s", serial, "shell", "ip", "route"}, corvane::testing::captured("ip-route-mobile-and-wifi.txt"));
    }
    world.fake.answer({"devices", "-l"}, list + "\n");
    // The device log: 200 lines every 0.1 s, then silence until stopped.
    world.fake.script({"-s", "BENCH00", "logcat"},
                      "for ((b = 0; b < " + std::to_string(streamSeconds * 10) + "; b++)); do\n"
                      "  seq -f '12-13 18:00:00.000 I/BenchTag( 4242): line %g of the studio log stream' "
                      "$((b * " + std::to_string(linesPerBatch) + " + 1)) $(((b + 1) * " + std::to_string(linesPerBatch) + "))\n"
                      "  sleep 0.1\ndone\nexec sleep 3600\n");
}

// Child: shows one window and prints the milliseconds from main() until its first paint.
int showOnce(const std::string& kind, Clock::time_point entered, int argc, char** argv) {
    QApplication app(argc, argv);
    if (kind == "empty") {
        QMainWindow window;
        window.setCentralWidget(new QWidget);
        window.resize(1160, 760);
        FirstPaint painted(window.centralWidget());
        window.show();
        corvane::testing::waitUntil([&] { return painted.done; });
        std::printf("%.2f\n", milliseconds(Clock::now() - entered));
        return 0;
    }
    const double appReady = milliseconds(Clock::now() - entered);
    corvane::testing::StudioWorld world;
    auto& model = world.start();
    const double modelReady = milliseconds(Clock::now() - entered);
    LinkStudioWindowController controller(model, [&model](bool visible) { model.setStudioWindowVisible(visible); });
    controller.ensureWindow();
    const double windowBuilt = milliseconds(Clock::now() - entered);
    FirstPaint painted(controller.studioView());
    controller.show();
    corvane::testing::waitUntil([&] { return painted.done; });
    // Since main(): the application object, the view model (fixture included), the window, the first paint;
    // then the CPU time the process used until then (the machine may be shared).
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("%.2f %.2f %.2f %.2f %.2f\n", appReady, modelReady, windowBuilt, milliseconds(Clock::now() - entered),
                static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) / 1e6);
    std::fflush(stdout);
    return 0;
}

struct SpawnFigures {
    std::vector<double> shown;                  // spawn until the first paint's report
    std::vector<std::vector<double>> phases;    // the child's own figures
};

// From spawning `program --show KIND` until it reports its first paint, in milliseconds.
SpawnFigures spawnTimes(const QString& program, const char* kind, int rounds) {
    SpawnFigures figures;
    for (int i = 0; i < rounds; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = Clock::now();
        child.start(program, {QStringLiteral("--show"), QString::fromLatin1(kind)});
        child.waitForReadyRead(30000);
        figures.shown.push_back(milliseconds(Clock::now() - start));
        std::vector<double> phases;
        for (const auto& field : QString::fromUtf8(child.readAll()).simplified().split(QLatin1Char(' ')))
            phases.push_back(field.toDouble());
        figures.phases.push_back(phases);
        child.waitForFinished(30000);
    }
    return figures;
}

double medianPhase(const SpawnFigures& figures, std::size_t phase) {
    std::vector<double> values;
    for (const auto& phases : figures.phases)
        if (phase < phases.size()) values.push_back(phases[phase]);
    return percentile(values, 0.5);
}

struct FrameFigures {
    double busyPercent;
    std::vector<double> gaps;
};

// Ticks a 60 Hz frame timer for `duration` (or until `done`) while the window paints what
// changes; the UI thread's CPU share and the gaps between ticks (a late tick is a late frame).
FrameFigures frames(std::chrono::milliseconds duration, const std::function<bool()>& done = [] { return false; }) {
    FrameFigures figures{};
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(16);
    auto last = Clock::now();
    QObject::connect(&frame, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        figures.gaps.push_back(milliseconds(now - last));
        last = now;
    });
    const double cpu = threadCPUMilliseconds();
    const auto start = Clock::now();
    last = start;
    frame.start();
    corvane::testing::waitUntil(done, duration);
    frame.stop();
    figures.busyPercent = 100.0 * (threadCPUMilliseconds() - cpu) / milliseconds(Clock::now() - start);
    return figures;
}

void printFrames(const char* what, const FrameFigures& f) {
    std::printf("  %-34s UI thread busy %5.1f %%   frame gap p50 %5.1f ms  p95 %5.1f ms  max %6.1f ms  (%zu frames)\n",
                what, f.busyPercent, percentile(f.gaps, 0.5), percentile(f.gaps, 0.95), percentile(f.gaps, 1.0),
                f.gaps.size());
}

}  // namespace

int main(int argc, char** argv) {
    const auto entered = Clock::now();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc >= 3 && std::string(argv[1]) == "--show") return showOnce(argv[2], entered, argc, argv);
    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;

    QApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();

    std::printf("first shown (spawn → first paint done), median of %d:\n", rounds);
    const auto empty = spawnTimes(self, "empty", rounds);
    const auto studio = spawnTimes(self, "studio", rounds);
    std::printf("  empty QMainWindow   %7.1f ms   (max %7.1f)\n", percentile(empty.shown, 0.5), percentile(empty.shown, 1.0));
    std::printf("  studio window       %7.1f ms   (max %7.1f)   ratio %.2f   target 250 ms\n", percentile(studio.shown, 0.5),
                percentile(studio.shown, 1.0), percentile(studio.shown, 0.5) / percentile(empty.shown, 0.5));
    std::printf("  studio, since main(): application %.1f ms, view model and fixture %.1f ms, window built %.1f ms, "
                "first paint %.1f ms; process CPU until then %.1f ms\n",
                medianPhase(studio, 0), medianPhase(studio, 1), medianPhase(studio, 2), medianPhase(studio, 3),
                medianPhase(studio, 4));

    corvane::testing::StudioWorld world;
    world.environment.visiblePollInterval = std::chrono::minutes(10);  // one device poll: the one being measured
    fiftyDevices(world);
    auto& model = world.start();
    LinkStudioWindowController controller(model, [&model](bool visible) { model.setStudioWindowVisible(visible); });
    controller.show();
    auto* window = controller.ensureWindow();
    const auto listed = corvane::testing::waitUntil([&] { return model.readyAndroidDevices().size() == 50; }, std::chrono::seconds(120));
    corvane::testing::spin(std::chrono::milliseconds(200));
    std::printf("devices listed: %zu of 50%s\n", model.androidDevices().size(), listed ? "" : " (timed out)");

    // Tab switches, each with the repaint that shows it.
    std::vector<double> toDevices, toOthers, bare, cpuToDevices, cpuToOthers;
    for (int r = 0; r < rounds * 2; ++r) {
        for (const auto tab : {LinkStudioTab::companion, LinkStudioTab::notifications, LinkStudioTab::display,
                               LinkStudioTab::settings, LinkStudioTab::devices}) {
            const auto start = Clock::now();
            const double cpu = threadCPUMilliseconds();
            model.setSelectedTab(tab);
            window->repaint();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            (tab == LinkStudioTab::devices ? toDevices : toOthers).push_back(milliseconds(Clock::now() - start));
            (tab == LinkStudioTab::devices ? cpuToDevices : cpuToOthers).push_back(threadCPUMilliseconds() - cpu);
            QCoreApplication::processEvents();
            const auto paint = Clock::now();
            window->repaint();
            bare.push_back(milliseconds(Clock::now() - paint));
        }
    }
    std::printf("tab switch incl. repaint (50 devices), %d rounds:\n", rounds * 2);
    std::printf("  → devices tab       p50 %6.2f ms  max %6.2f ms  (UI thread CPU p50 %6.2f ms)   target 16 ms\n",
                percentile(toDevices, 0.5), percentile(toDevices, 1.0), percentile(cpuToDevices, 0.5));
    std::printf("  → other tabs        p50 %6.2f ms  max %6.2f ms  (UI thread CPU p50 %6.2f ms)\n", percentile(toOthers, 0.5),
                percentile(toOthers, 1.0), percentile(cpuToOthers, 0.5));
    std::printf("  bare repaint        p50 %6.2f ms  max %6.2f ms   ratio devices/bare %.1f\n", percentile(bare, 0.5),
                percentile(bare, 1.0), percentile(toDevices, 0.5) / std::max(0.001, percentile(bare, 0.5)));

    // The device log at 2,000 lines per second on the devices tab.
    model.setSelectedAndroidSerial(std::string("BENCH00"));
    corvane::testing::spin(std::chrono::milliseconds(100));
    auto* devices = qobject_cast<DevicesMirrorTabView*>(controller.studioView()->currentTabView());
    std::printf("devices tab with 50 rows, %d lines at %d lines/s:\n", streamSeconds * 10 * linesPerBatch,
                linesPerBatch * 10);
    const auto idle = frames(std::chrono::seconds(3));
    printFrames("idle (reference)", idle);
    const std::string lastLine = "line " + std::to_string(streamSeconds * 10 * linesPerBatch) + " ";
    const auto streamStart = Clock::now();
    devices->toggleLogcatPanel();
    const auto streaming = frames(std::chrono::seconds(streamSeconds * 3), [&] {
        return !model.logcatLines().empty() && model.logcatLines().back().find(lastLine) != std::string::npos;
    });
    const double streamMs = milliseconds(Clock::now() - streamStart);
    printFrames("streaming", streaming);
    std::printf("  stream took %.1f s (%.0f lines/s delivered)\n", streamMs / 1000,
                streamSeconds * 10 * linesPerBatch / (streamMs / 1000));
    std::vector<std::pair<double, double>> worst;  // (gap, at ms)
    double at = 0;
    for (const double gap : streaming.gaps) worst.emplace_back(gap, at += gap);
    std::sort(worst.rbegin(), worst.rend());
    std::printf("  longest gaps:");
    for (std::size_t i = 0; i < std::min<std::size_t>(3, worst.size()); ++i)
        std::printf(" %.1f ms at %.0f ms;", worst[i].first, worst[i].second);
    std::printf("\n");
    const std::string last = model.logcatLines().empty() ? std::string() : model.logcatLines().back();
    std::printf("  log stream active: %s; last line: %s\n", model.isLogcatActive() ? "yes" : "no", last.c_str());
    std::printf("  busy target < 50 %%: %s\n", streaming.busyPercent < 50 ? "met" : "NOT met");
    devices->toggleLogcatPanel();
    return 0;
}
