/*
 * Tests the logcat stream of AndroidADBService. startLogcat runs adb through the fake and delivers
 * batches of lines to a LinesHandler on another thread. The stream calls its StopHandler with the
 * exit status when it ends. StreamRecord collects both callbacks under one mutex, and eventually
 * polls for results that arrive asynchronously. The cases cover split reads, replacing a running
 * stream, error output, a child that ignores SIGTERM, a throwing handler, an option-like tag, and
 * cleanup when the service is destroyed.
 */
#include <gtest/gtest.h>

#include "AndroidFakeTools.hpp"
#include <signal.h>

#include <atomic>
#include <stdexcept>

#include "core/android/AndroidADBService.hpp"
#include "kit/logging/QuorAppLogger.hpp"

using namespace corvane;
using namespace corvane::testing;
using Args = std::vector<std::string>;
using Lines = std::vector<std::string>;

namespace {

// What one stream delivered, filled from the stream's thread.
struct StreamRecord {
    // Guards lines, stops and status, which the stream's thread writes while the test thread reads
    // them.
    std::mutex lock;
    Lines lines;
    int stops = 0;
    // Stays -1 until a stop is reported.
    std::int32_t status = -1;

    // The returned lambdas capture this, so the record must outlive any stream that might still
    // call them.
    AndroidADBService::LinesHandler linesHandler() {
        return [this](const Lines& more) {
            std::lock_guard guard(lock);
            lines.insert(lines.end(), more.begin(), more.end());
        };
    }
    AndroidADBService::StopHandler stopHandler() {
        return [this](std::int32_t exitStatus) {
            std::lock_guard guard(lock);
            ++stops;
            status = exitStatus;
        };
    }
    Lines snapshot() {
        std::lock_guard guard(lock);
        return lines;
    }
    int stopCount() {
        std::lock_guard guard(lock);
        return stops;
    }
    std::int32_t lastStatus() {
        std::lock_guard guard(lock);
        return status;
    }
};

// The base logcat call with no tag filter. A non-blank tag adds "-s TAG" after it.
const Args kStream{"-s", "R5CW30ABCDE", "logcat", "-v", "time", "-T", "60"};

}  // namespace

TEST(AndroidLogStream, WholeLinesAcrossReadsAndTheTailAtTheEnd) {
    FakeAndroidTools fake;
    // A line and a UTF-8 character both cut between two writes, and a last line without a line break.
    fake.script(kStream,
                "printf '03-15 10:42:01.123 I/ActivityManager( 1234): Start pr'; sleep 0.05\n"
                "printf 'oc 5678\\r\\n03-15 10:42:01.456 D/Corvane ( 5678): \\xc3'; sleep 0.05\n"
                "printf '\\xa7al\\xc4\\xb1\\xc5\\x9f\\xc4\\xb1yor\\n\\n03-15 10:42:02.001 W/System: tail'\n");
    StreamRecord record;
    AndroidADBService service(fake.options());
    // The tag is trimmed, so " Corvane " becomes the filter "-s Corvane".
    service.startLogcat("R5CW30ABCDE", " Corvane ", record.linesHandler(), record.stopHandler());
    ASSERT_TRUE(eventually([&] { return record.stopCount() == 1; }));
    // The CRLF is stripped, the blank line is dropped, the split "ç" is rejoined, and the final
    // line without a newline is flushed when adb exits.
    EXPECT_EQ(record.snapshot(), (Lines{"03-15 10:42:01.123 I/ActivityManager( 1234): Start proc 5678",
                                        "03-15 10:42:01.456 D/Corvane ( 5678): \u00E7al\u0131\u015F\u0131yor",
                                        "03-15 10:42:02.001 W/System: tail"}));
    EXPECT_FALSE(service.isLogcatRunning());
    Args filtered = kStream;
    filtered.insert(filtered.end(), {"-s", "Corvane"});
    EXPECT_EQ(fake.adbCalls(), std::vector<Args>{filtered});
    // Polled, because the process may be reaped slightly after the stop is reported.
    EXPECT_TRUE(eventually([&] { return isReaped(fake.adbCallPids().at(0)); }));
}

TEST(AndroidLogStream, ANewStreamStopsTheOldOneWithoutLosingItsOwnState) {
    FakeAndroidTools fake;
    // The "-s" prefix matches every serial, and "$2" is that serial. exec sleep keeps the stream
    // open until it is stopped.
    fake.script({"-s"}, "printf 'hello from %s\\n' \"$2\"\nexec sleep 3600\n");
    StreamRecord first, second;
    AndroidADBService service(fake.options());
    service.startLogcat("A", "", first.linesHandler(), first.stopHandler());
    ASSERT_TRUE(eventually([&] { return first.snapshot() == Lines{"hello from A"}; }));
    EXPECT_TRUE(service.isLogcatRunning());

    service.startLogcat("B", " \t ", second.linesHandler(), second.stopHandler());
    // Starting B stops A, whose stop handler fires exactly once.
    ASSERT_TRUE(eventually([&] { return first.stopCount() == 1; }));
    ASSERT_TRUE(eventually([&] { return second.snapshot() == Lines{"hello from B"}; }));
    // The first stream's end must not clear the second stream's fields.
    EXPECT_TRUE(service.isLogcatRunning());
    EXPECT_EQ(second.stopCount(), 0);

    // stopLogcat ends the current stream, which is B.
    service.stopLogcat();
    ASSERT_TRUE(eventually([&] { return second.stopCount() == 1; }));
    EXPECT_FALSE(service.isLogcatRunning());
    // A blank filter adds no "-s" filter.
    EXPECT_EQ(fake.adbCalls(), (std::vector<Args>{{"-s", "A", "logcat", "-v", "time", "-T", "60"},
                                                  {"-s", "B", "logcat", "-v", "time", "-T", "60"}}));
    for (const pid_t pid : fake.adbCallPids()) EXPECT_TRUE(eventually([&] { return isReaped(pid); }));
    EXPECT_EQ(first.stopCount(), 1);
}

TEST(AndroidLogStream, AdbErrorsArriveAsLines) {
    FakeAndroidTools fake;
    // The error goes to stderr with status 1 and arrives as an ordinary line.
    fake.answer({"-s"}, "", 1, "error: device 'GONE' not found\n");
    StreamRecord record;
    AndroidADBService service(fake.options());
    service.startLogcat("GONE", "", record.linesHandler(), record.stopHandler());
    ASSERT_TRUE(eventually([&] { return record.stopCount() == 1; }));
    EXPECT_EQ(record.snapshot(), Lines{"error: device 'GONE' not found"});
    EXPECT_EQ(record.lastStatus(), 1) << "adb's own status reaches onStop";
    EXPECT_FALSE(service.isLogcatRunning());
}

TEST(AndroidLogStream, AStreamThatIgnoresTermIsKilledAfterTheGrace) {
    FakeAndroidTools fake;
    fake.script({"-s"}, "trap '' TERM\necho ready\nexec sleep 3600\n");
    StreamRecord record;
    AndroidADBService service(fake.options());
    service.startLogcat("A", "", record.linesHandler(), record.stopHandler());
    ASSERT_TRUE(eventually([&] { return !record.snapshot().empty(); }));
    const auto start = std::chrono::steady_clock::now();
    service.stopLogcat();
    // A 20 s wait leaves room for the grace period before SIGKILL.
    ASSERT_TRUE(eventually([&] { return record.stopCount() == 1; }, std::chrono::seconds(20)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The 2 s grace minus a little polling slack gives the lower bound.
    EXPECT_GE(seconds, 1.9);
    // A killed stream reports the signal number as its status.
    EXPECT_EQ(record.lastStatus(), SIGKILL);
    EXPECT_TRUE(eventually([&] { return isReaped(fake.adbCallPids().at(0)); }));
}

// A failing line handler ends its own stream, is logged, and leaves the program
// and the service working.
TEST(AndroidLogStream, AThrowingHandlerEndsOnlyItsStream) {
    FakeAndroidTools fake;
    fake.script({"-s"}, "echo \"first from $2\"\nsleep 0.2\necho \"second from $2\"\nexec sleep 3600\n");
    TempDir logs;
    auto logger = std::make_shared<QuorAppLogger>("Corvane", logs.path(), 1 << 20, 1, nullptr);
    auto options = fake.options();
    options.logger = logger;
    // The handlers' state outlives the service, whose watcher threads may still report a stop.
    StreamRecord record;
    StreamRecord next;
    std::atomic<int> calls{0};
    AndroidADBService service(options);
    service.startLogcat(
        "A", "", [&](const Lines&) {
            ++calls;
            throw std::runtime_error("view model is gone");
        },
        record.stopHandler());
    ASSERT_TRUE(eventually([&] { return record.stopCount() == 1; }));
    // After the handler throws, the service ends the stream with SIGTERM.
    EXPECT_EQ(record.lastStatus(), SIGTERM);
    EXPECT_EQ(calls.load(), 1) << "no more lines after the failure";
    EXPECT_FALSE(service.isLogcatRunning());
    // The failure is logged once at error level, in the "adb" category, with the exception text.
    const auto entries = logger->recentEntries(10, QuorLogLevel::error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "adb");
    EXPECT_NE(entries[0].message.find("view model is gone"), std::string::npos) << entries[0].message;

    // The service is still usable: a new stream delivers both of its lines.
    service.startLogcat("B", "", next.linesHandler(), next.stopHandler());
    EXPECT_TRUE(eventually([&] { return next.snapshot() == Lines{"first from B", "second from B"}; }));
    service.stopLogcat();
}

// After trimming, the tag "-c" begins with a dash and is refused as invalidLogTag before any adb
// call.
TEST(AndroidLogStream, ALogTagThatLooksLikeAnOptionIsRefused) {
    FakeAndroidTools fake;
    StreamRecord record;
    AndroidADBService service(fake.options());
    try {
        service.startLogcat("A", " -c", record.linesHandler(), record.stopHandler());
        ADD_FAILURE() << "accepted";
    } catch (const AndroidADBError& error) {
        EXPECT_EQ(error, AndroidADBError::invalidLogTag("-c"));
    }
    EXPECT_TRUE(fake.adbCalls().empty());
}

TEST(AndroidLogStream, TheServiceStopsItsStreamWhenItGoes) {
    FakeAndroidTools fake;
    // hang() prints one line and never exits, so only the service itself can end the stream.
    fake.hang({"-s"}, "line\n");
    StreamRecord record;
    {
        AndroidADBService service(fake.options());
        service.startLogcat("A", "", record.linesHandler(), record.stopHandler());
        ASSERT_TRUE(eventually([&] { return !record.snapshot().empty(); }));
    }
    // Checked without polling: by the time the destructor returns, the stop has been reported and
    // the child reaped.
    EXPECT_EQ(record.stopCount(), 1);
    EXPECT_TRUE(isReaped(fake.adbCallPids().at(0)));
}
