// One running corvane-studio per session: a second start hands its URLs over in
// order and ends with status 0, over a private session bus and, without a bus,
// over the local socket.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "StudioTestSupport.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/logging/QuorAppLogger.hpp"
#include "kit/suite/PrivateSessionBus.hpp"
#include "app/CorvaneInstance.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A corvane-studio in a home of its own, without a display (offscreen).
class StudioProcesses {
public:
    explicit StudioProcesses(const std::string& busAddress) {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("HOME", QString::fromStdString(dir_.path().string()));
        environment_.insert("XDG_DATA_HOME", QString::fromStdString((dir_.path() / "data").string()));
        environment_.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_.path() / "config").string()));
        environment_.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.path().string()));
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(busAddress));
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.insert("PATH", "/usr/bin:/bin");  // no adb here
        // The server must not meet another test's: any free port.
        testing::writeFile(dir_.path() / "data/Halvenor/Corvane/settings.json",
                           R"({"serverPort": 0, "autoStartServer": false})");
    }
    ~StudioProcesses() {
        if (first_ && first_->state() != QProcess::NotRunning) {
            first_->terminate();
            first_->waitForFinished(10'000);
        }
    }

    // Starts the first instance and waits until it has launched.
    bool startFirst() {
        first_ = std::make_unique<QProcess>();
        first_->setProcessEnvironment(environment_);
        first_->start(CORVANE_STUDIO_PATH, {});
        return testing::waitUntil([&] { return logContains("launched (Linux "); }, 20s);
    }

    // Runs a second start to its end; its exit status.
    int runSecond(const QStringList& urls) {
        QProcess second;
        second.setProcessEnvironment(environment_);
        second.start(CORVANE_STUDIO_PATH, urls);
        if (!second.waitForFinished(20'000)) return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    std::vector<std::string> urlLog() const {
        std::vector<std::string> lines;
        const auto path = dir_.path() / "data/Halvenor/Corvane/logs/corvane.log";
        for (const auto line : text::splitLines(files::readAll(path).value_or("")))
            if (const auto entry = decodeLogLine(line); entry && entry->category == "url") lines.push_back(entry->message);
        return lines;
    }

    bool logContains(const std::string& part) const {
        const auto path = dir_.path() / "data/Halvenor/Corvane/logs/corvane.log";
        return files::readAll(path).value_or("").find(part) != std::string::npos;
    }

    QProcess& first() { return *first_; }

    // Runs `program` in the studio's environment, with corvane-studio on the PATH; its exit status.
    int runWithStudioOnPath(const QString& program, const QStringList& arguments) {
        auto environment = environment_;
        environment.insert("PATH", QFileInfo(CORVANE_STUDIO_PATH).absolutePath() + ":/usr/bin:/bin");
        // xdg-open looks at scheme handlers only inside a graphical session; the studio itself stays offscreen.
        environment.insert("DISPLAY", ":corvane-test");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForFinished(20'000)) return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The user's own applications folder, as the desktop looks it up.
    std::filesystem::path applicationsFolder() const { return dir_.path() / "data/applications"; }

private:
    testing::TempDir dir_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> first_;
};

void handsOverHundredURLsInOrder(StudioProcesses& studio) {
    ASSERT_TRUE(studio.startFirst());
    QStringList urls;
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        urls.push_back(QString("corvane://open?tab=t%1").arg(i));
        expected.push_back("Handling URL command: open(tab: \"t" + std::to_string(i) + "\")");
    }
    urls.push_back("corvane://open?tab=%00");  // no command: ignored
    EXPECT_EQ(studio.runSecond(urls), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return studio.urlLog().size() >= expected.size(); }, 20s));
    EXPECT_EQ(studio.urlLog(), expected);
    EXPECT_EQ(studio.first().state(), QProcess::Running);
    studio.first().terminate();  // SIGTERM ends it through the shutdown sequence
    EXPECT_TRUE(studio.first().waitForFinished(10'000));
    EXPECT_EQ(studio.first().exitCode(), 0);
}

TEST(CorvaneInstance, SecondStartHandsItsURLsOverTheSessionBus) {
    const testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    StudioProcesses studio(bus.address());
    handsOverHundredURLsInOrder(studio);
}

TEST(CorvaneInstance, WithoutABusTheLocalSocketHandsOver) {
    StudioProcesses studio("unix:path=/nonexistent/corvane-no-bus");
    handsOverHundredURLsInOrder(studio);
}

// The desktop entry makes corvane:// URLs reach Corvane: xdg-open finds it through the
// scheme handler it declares and starts corvane-studio, which hands the URL to the running one.
TEST(CorvaneInstance, XdgOpenHandsCorvaneURLsToTheRunningInstance) {
    const testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    StudioProcesses studio(bus.address());
    std::filesystem::create_directories(studio.applicationsFolder());
    std::filesystem::copy_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "data/corvane.desktop",
                               studio.applicationsFolder() / "corvane.desktop");
    ASSERT_EQ(studio.runWithStudioOnPath("update-desktop-database",
                                         {QString::fromStdString(studio.applicationsFolder().string())}),
              0);
    ASSERT_TRUE(studio.startFirst());
    EXPECT_EQ(studio.runWithStudioOnPath("xdg-open", {"corvane://open?tab=display"}), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return !studio.urlLog().empty(); }, 20s));
    EXPECT_EQ(studio.urlLog(), std::vector<std::string>{"Handling URL command: open(tab: \"display\")"});
}

// Sets an environment variable (or removes it) for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Without a session bus and a private $XDG_RUNTIME_DIR, the socket lives in a folder of the
// user's own, never in a shared one where another user could plant the lock and socket
// and receive the links. A planted folder is refused with words, and nothing is forwarded.
TEST(CorvaneInstance, WithoutARuntimeFolderTheSocketLivesInAPrivateFolderOnly) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "shared");
    ::chmod((dir.path() / "shared").c_str(), 01777);
    const ScopedVariable cache("XDG_CACHE_HOME", (dir.path() / "cache").c_str());
    const ScopedVariable temporary("TMPDIR", (dir.path() / "shared").c_str());
    const auto folder = dir.path() / "cache" / "corvane-instance";
    const CorvaneInstance::Handlers none{};

    for (const char* runtime : {static_cast<const char*>(nullptr), "shared"}) {
        const auto runtimePath = runtime ? (dir.path() / runtime).string() : std::string();
        const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime ? runtimePath.c_str() : nullptr);
        std::filesystem::remove_all(folder);
        CorvaneInstance instance;
        EXPECT_EQ(instance.socketPath().toStdString(), (folder / "corvane-studio.socket").string());
        ASSERT_TRUE(instance.claim(none)) << instance.problem().toStdString();
        EXPECT_EQ(modeOf(folder), 0700u) << "made private";
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "shared"));
    }

    const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", nullptr);
    struct Planted {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    const Planted planted[] = {{"open to everyone", 01777, ::geteuid()},
                               {"readable by others", 0755, ::geteuid()},
                               {"another user's", 0700, 4242}};
    for (const auto& row : planted) {
        if (row.owner != ::geteuid() && ::geteuid() != 0) continue;  // chown needs root
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), row.owner, row.owner), 0);
        CorvaneInstance instance;
        EXPECT_FALSE(instance.claim(none)) << row.name;
        EXPECT_NE(instance.problem().toStdString().find("The folder " + folder.string() + " is not private to you"),
                  std::string::npos)
            << instance.problem().toStdString();
        EXPECT_FALSE(instance.forward({"corvane://clipboard"})) << row.name;
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << row.name << ": no lock or socket was made there";
        EXPECT_EQ(modeOf(folder), row.mode) << row.name << ": left as it was";
    }
}

}  // namespace
}  // namespace corvane
