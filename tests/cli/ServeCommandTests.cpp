// `corvane serve` as a user runs it: a real process, its printed lines, its
// answers on loopback and its exit statuses.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "ServeProcess.hpp"
#include "cli/CorvaneCommand.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Uuid.hpp"
#include "kit/suite/PrivateSessionBus.hpp"
#include "kit/suite/SuiteTestSupport.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// The fixed PIN and token make the banner and pairing URL predictable, and the host name is
// expected back in the health answer.
TEST(ServeCommandTest, PrintsWhereItListensAndAnswersAsConfigured) {
    ServeProcess serve({"--port", "0", "--pin", "123456", "--token", "abcdef0123456789abcdef01", "--no-bonjour",
                        "--host-name", "Test Desk"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    EXPECT_EQ(banner.pin, "123456");
    EXPECT_EQ(banner.token, "abcdef0123456789abcdef01");
    // The pairing URL carries the token as a query parameter on the root path of the printed
    // address and port.
    EXPECT_EQ(banner.pairingURL,
              "http://" + banner.address + ":" + std::to_string(banner.port) + "/?token=abcdef0123456789abcdef01");
    // Then the pairing URL as a QR code of block characters.
    EXPECT_NE(banner.details.find("\u2588"), std::string::npos) << banner.details;

    const auto health = get(banner.port, "/api/v1/health");
    EXPECT_EQ(health.status, "200 OK");
    EXPECT_NE(health.body.find("\"hostName\":\"Test Desk\""), std::string::npos) << health.body;
    EXPECT_NE(health.body.find("\"port\":" + std::to_string(banner.port)), std::string::npos) << health.body;
    // Status needs credentials: without any it answers 401, and either the PIN header or the token
    // query parameter is accepted.
    EXPECT_EQ(get(banner.port, "/api/v1/status").status, "401 Unauthorized");
    EXPECT_EQ(get(banner.port, "/api/v1/status", "X-Corvane-Pin: 123456\r\n").status, "200 OK");
    EXPECT_EQ(get(banner.port, "/api/v1/status?token=abcdef0123456789abcdef01").status, "200 OK");
    // An authorised request for an unknown path gets 404.
    EXPECT_EQ(get(banner.port, "/nothing", "X-Corvane-Pin: 123456\r\n").status, "404 Not Found");
    // A preflight OPTIONS request is answered with 204 even without credentials.
    EXPECT_EQ(roundTrip(banner.port, "OPTIONS /api/v1/status HTTP/1.1\r\n\r\n").status, "204 No Content");

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

// Without --pin or --token the server makes its own: six decimal digits and 24 lower-case hex
// characters.
TEST(ServeCommandTest, MakesFreshCredentialsAndStopsOnInterrupt) {
    ServeProcess serve({"--port", "0", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    EXPECT_TRUE(std::regex_match(banner.pin, std::regex("[0-9]{6}"))) << banner.pin;
    EXPECT_TRUE(std::regex_match(banner.token, std::regex("[0-9a-f]{24}"))) << banner.token;
    EXPECT_EQ(get(banner.port, "/api/v1/status", "X-Corvane-Pin: " + banner.pin + "\r\n").status, "200 OK");

    // Sends only part of a request, so the server holds a connection still waiting for input when
    // the interrupt comes.
    TestConnection idle(banner.port);  // an open connection must not hold up the exit
    idle.send("GET /api/v1/sta");
    serve.signal(SIGINT);
    EXPECT_EQ(serve.waitForExit(), 0);
    // The server must close the idle connection within 2 s of exiting.
    EXPECT_TRUE(idle.waitForClose(2s));
}

TEST(ServeCommandTest, WithoutAuthStatusIsOpenAndTheEndOfInputChangesNothing) {
    ServeProcess serve({"--port", "0", "--no-auth", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    // End of file on standard input must not stop the server; the short sleep gives it time to
    // react before the checks.
    serve.closeInput();
    std::this_thread::sleep_for(100ms);
    EXPECT_NE(get(banner.port, "/api/v1/health").body.find("\"requiresAuth\":false"), std::string::npos);
    EXPECT_EQ(get(banner.port, "/api/v1/status").status, "200 OK");
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

TEST(ServeCommandTest, PortInUseIsOneLineAndStatusOne) {
    ServeProcess first({"--port", "0", "--no-bonjour"});
    const auto banner = readBanner(first);
    ASSERT_NE(banner.port, 0);

    // Asks for the port the first server holds, so binding must fail: status 1, exactly one error
    // line naming the port, and nothing on standard output.
    ServeProcess second({"--port", std::to_string(banner.port), "--no-bonjour"});
    EXPECT_EQ(second.waitForExit(), 1);
    const auto errors = second.readErrors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(std::to_string(banner.port)), std::string::npos) << errors;
    EXPECT_EQ(second.readLine(200ms), std::nullopt);

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(), 0);
}

// A POST from the phone "Pixel" to a server whose PIN is 123456.
RawAnswer postAsPixel(std::uint16_t port, std::string_view path, std::string_view body) {
    // Content-Length is the body size in bytes, so the server reads exactly the body. The device
    // header is the sender name that later appears in events.
    return roundTrip(port, "POST " + std::string(path) +
                               " HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nX-Corvane-Device: Pixel\r\n"
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
}

// The next line of standard output, which carries nothing but JSON lines.
std::optional<nlohmann::json> nextJSONLine(ServeProcess& serve) {
    // A missing line gives nullopt, which the callers' ASSERT_TRUE turns into a failure.
    const auto line = serve.readLine();
    if (!line) return std::nullopt;
    // Standard output should carry only JSON lines, so a line that does not start with a brace
    // fails here. With exceptions off, parse returns a discarded value instead of throwing.
    EXPECT_TRUE(line->starts_with("{")) << *line;
    return nlohmann::json::parse(*line, nullptr, false);
}

TEST(ServeCommandTest, ClipboardFromOptionAndStandardInputReachesPhones) {
    // --clipboard sets the clipboard text that phones can read before any input arrives.
    ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour", "--clipboard", "first"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    EXPECT_NE(get(banner.port, "/api/v1/clipboard", "X-Corvane-Pin: 123456\r\n").body.find("\"text\":\"first\""),
              std::string::npos);

    TestConnection stream(banner.port);
    stream.send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
    // The clipboard line is written only after the stream head arrives, so the client is already
    // subscribed when the event is sent.
    ASSERT_EQ(stream.receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());
    // A "clipboard TEXT" line on standard input sets the clipboard; the event that follows carries
    // a sha256 field and the text.
    serve.writeInput("clipboard hello\n");
    const auto event = stream.receiveUntil("\n\n", 1s);
    EXPECT_EQ(event, "event: clipboard\ndata: {\"sha256\":\"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\","
                     "\"text\":\"hello\"}\n\n");
    // The CR is removed along with the LF, so "clipboard " followed by CR LF sets the empty text.
    serve.writeInput("clipboard \r\n");  // the empty text, from a line with CR LF
    EXPECT_NE(stream.receiveUntil("\n\n", 1s).find("\"text\":\"\""), std::string::npos);

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

TEST(ServeCommandTest, PrintsWhatPhonesSendAsJSONLines) {
    ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    const auto post = [&](std::string_view path, std::string_view body) { return postAsPixel(banner.port, path, body); };
    EXPECT_EQ(post("/api/v1/clipboard", R"({"text":"from phone"})").status, "200 OK");
    // The server answers a notification with the code it found in the body, here the six-digit
    // number.
    const auto notification = post("/api/v1/notifications", R"({"title":"Bank","body":"Your code is 482913"})");
    EXPECT_NE(notification.body.find("\"otp\":\"482913\""), std::string::npos) << notification.body;

    // The first post from a new device prints a peer event before its clipboard event; the id is
    // the lower-case device name followed by @ and the client address.
    const auto peer = nextJSONLine(serve);
    ASSERT_TRUE(peer);
    EXPECT_EQ((*peer)["event"], "peer");
    EXPECT_EQ((*peer)["id"], "pixel@127.0.0.1");
    const auto clipboard = nextJSONLine(serve);
    ASSERT_TRUE(clipboard);
    EXPECT_EQ((*clipboard)["event"], "clipboard");
    EXPECT_EQ((*clipboard)["text"], "from phone");
    EXPECT_EQ((*clipboard)["senderName"], "Pixel");
    EXPECT_EQ((*clipboard)["direction"], "phoneToMac");
    // The same phone again is no new peer.
    const auto mirrored = nextJSONLine(serve);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ((*mirrored)["event"], "notification");
    EXPECT_EQ((*mirrored)["extractedOTP"], "482913");
    EXPECT_EQ((*mirrored)["title"], "Bank");

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

TEST(ServeCommandTest, TellsWhenTooManyWrongPINsPausePINPairing) {
    ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    // Sends 30 wrong PINs, each from a different 127.0.0.x source address, so the pause comes from
    // the total across addresses and not from one client.
    for (int i = 0; i < 30; ++i) {
        const std::string address = "127.0.0." + std::to_string(10 + i);
        ASSERT_EQ(roundTrip(banner.port, "GET /api/v1/status HTTP/1.1\r\nX-Corvane-Pin: 000000\r\n\r\n", address.c_str())
                      .status,
                  "401 Unauthorized");
    }
    const auto paused = nextJSONLine(serve);
    ASSERT_TRUE(paused);
    EXPECT_EQ((*paused)["event"], "pinPaused");
    // The pause lasts ten minutes; requiring more than 590 seconds left allows for the time spent
    // reaching this line.
    EXPECT_GT((*paused)["seconds"].get<int>(), 590);
    std::optional<std::string> notice;
    // Skips other error lines until the notice appears; if none comes within 5 s of the previous
    // line, notice is nullopt and the check below fails.
    while ((notice = serve.readErrorLine(5s)) && notice->find("Too many") == std::string::npos) {
    }
    EXPECT_EQ(notice, "corvane: Too many wrong PINs from the network; PIN pairing is paused for 10 minutes.");
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

TEST(ServeCommandTest, RefusesAPINThatIsNotSixDigits) {
    // Five digits, seven digits and a letter among digits are each refused with a message about
    // six digits.
    for (const char* pin : {"12345", "1234567", "12a456"}) {
        ServeProcess serve({"--port", "0", "--no-bonjour", "--pin", pin});
        EXPECT_NE(serve.waitForExit(), 0) << pin;
        EXPECT_NE(serve.readErrors().find("six digits"), std::string::npos) << pin;
    }
}

// Tokens follow the rule of `corvane settings set sessionToken`, from the option and the environment alike.
TEST(ServeCommandTest, RefusesATokenOutsideTheSettingsRule) {
    // Too short, 129 characters (one over the 128 limit), and one containing a space; each exits
    // with status 2 and names the 8 to 128 range.
    for (const std::string& token : {std::string("short"), std::string(129, 'a'), std::string("has space1")}) {
        ServeProcess serve({"--port", "0", "--no-bonjour", "--token", token});
        EXPECT_EQ(serve.waitForExit(), 2) << token;
        EXPECT_NE(serve.readErrors().find("8 to 128"), std::string::npos) << token;
    }
    // The environment variable follows the same rule: seven characters is one below the minimum.
    ScopedEnvironment environment;
    environment.set("CORVANE_TOKEN", "1234567");
    ServeProcess serve({"--port", "0", "--no-bonjour"});
    EXPECT_EQ(serve.waitForExit(), 2);
}

}  // namespace
}  // namespace corvane::testing

namespace corvane::testing {
namespace {

// A status request from the phone "Phone N", which the server has not seen before.
RawAnswer getAsPhone(std::uint16_t port, int number) {
    // The number makes each device name new to the server, so every call counts as a new phone and
    // prints one peer line.
    return get(port, "/api/v1/status", "X-Corvane-Device: Phone " + std::to_string(number) + "\r\n");
}

TEST(ServeOutputTest, UnreadStandardOutputNeverStallsTheServerAndDropsAreReported) {
    ServeProcess serve({"--port", "0", "--no-auth", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    // Each phone new to the server prints a peer line; far more than the pipe holds stays unread.
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(getAsPhone(banner.port, i).status, "200 OK") << i;
    // Health still answers after 1500 unread peer lines, so the server was not blocked writing
    // them.
    EXPECT_EQ(get(banner.port, "/api/v1/health").status, "200 OK");

    // Drains everything waiting on standard output until 500 ms pass with no line.
    while (serve.readLine(500ms)) {
    }
    // Once output is read again, the peer line of a new phone must get through.
    EXPECT_EQ(getAsPhone(banner.port, 1500).status, "200 OK");
    EXPECT_TRUE(serve.readLine(5s));
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
    const auto errors = serve.readErrors();
    // Lines that could not be written are counted, and the count is reported on standard error by
    // the time the process exits.
    EXPECT_TRUE(std::regex_search(errors, std::regex(
                    "corvane: [0-9]+ output lines dropped \\(standard output is not being read\\)\n")))
        << errors;
}

TEST(ServeOutputTest, TerminationEndsTheProcessWhileStandardOutputIsBlocked) {
    ServeProcess serve({"--port", "0", "--no-auth", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    // 800 new phones print enough peer lines to fill standard output, which this test never reads.
    for (int i = 0; i < 800; ++i) getAsPhone(banner.port, i);
    const auto signalled = std::chrono::steady_clock::now();
    serve.signal(SIGTERM);
    // The wait is limited to 3 s, and the exit must come within 2 s of SIGTERM even while writes
    // to standard output are stuck.
    EXPECT_EQ(serve.waitForExit(3s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
}

TEST(ServeCommandTest, BindsOnlyTheGivenAddresses) {
    // Binds only a second loopback address and the IPv6 loopback; the banner shows the first of
    // them.
    ServeProcess serve({"--port", "0", "--no-bonjour", "--bind", "127.0.0.2", "--bind", "::1"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    EXPECT_EQ(banner.address, "127.0.0.2");
    EXPECT_FALSE(TestConnection(banner.port).isConnected());  // 127.0.0.1 is not among them
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);

    ServeProcess loopback({"--port", "0", "--no-bonjour", "--bind", "127.0.0.1"});
    const auto reached = readBanner(loopback);
    EXPECT_EQ(get(reached.port, "/api/v1/health").status, "200 OK");
    loopback.signal(SIGTERM);
    EXPECT_EQ(loopback.waitForExit(), 0);

    // A host name is refused: --bind takes only literal addresses.
    ServeProcess wrong({"--port", "0", "--no-bonjour", "--bind", "my-laptop"});
    EXPECT_NE(wrong.waitForExit(), 0);
    EXPECT_NE(wrong.readErrors().find("not an IPv4 or IPv6 address"), std::string::npos);
}

TEST(ServeCommandTest, AllowedHostNamesReachProtectedRoutesOthersAreMisdirected) {
    ServeProcess serve({"--port", "0", "--no-auth", "--no-bonjour", "--allow-host", "desk.example"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    const std::string port = ":" + std::to_string(banner.port);
    // Sends a status request with the given Host and Origin headers and no credentials, which
    // --no-auth allows.
    const auto status = [&](const std::string& host, const std::string& origin) {
        return roundTrip(banner.port, "GET /api/v1/status HTTP/1.1\r\nHost: " + host + "\r\nOrigin: " + origin + "\r\n\r\n");
    };
    const auto refused = status("evil.example" + port, "http://evil.example" + port);
    // A host name that is not allowed gets 421 and a JSON error body, even with authentication
    // off.
    EXPECT_EQ(refused.status, "421 Misdirected Request");
    EXPECT_EQ(refused.body, R"({"error":"Unknown host name"})");
    EXPECT_EQ(status("desk.example" + port, "http://desk.example" + port).status, "200 OK");
    // localhost is accepted besides the --allow-host name, and the Origin host matches whatever
    // its letter case.
    EXPECT_EQ(status("localhost" + port, "http://LOCALHOST" + port).status, "200 OK");
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

}  // namespace
}  // namespace corvane::testing

namespace corvane::testing {
namespace {

// Skips non-JSON lines and events of other kinds; returns nullopt once readLine yields nothing.
std::optional<nlohmann::json> nextEvent(ServeProcess& serve, std::string_view event) {
    while (const auto line = serve.readLine()) {
        if (!line->starts_with("{")) continue;
        auto json = nlohmann::json::parse(*line, nullptr, false);
        if (json.is_object() && json["event"] == event) return json;
    }
    return std::nullopt;
}

TEST(ServeFilesTest, SharesFromOptionAndInputAreOfferedAndUploadsReported) {
    TempDir files;
    const auto first = files.write("first.txt", "first file");
    const auto second = files.write("second.txt", "second");
    const auto downloads = files.path() / "in";
    // --share offers the first file from the start, and uploads are saved under the downloads
    // folder.
    ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour", "--share", first.string(), "--download-dir",
                        downloads.string()});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    // The share list is printed as a shares event that holds the whole current list.
    const auto initial = nextEvent(serve, "shares");
    ASSERT_TRUE(initial);
    ASSERT_EQ((*initial)["shares"].size(), 1u);
    const std::string firstId = (*initial)["shares"][0]["id"];
    // Each share carries the SHA-256 of its content, here compared with QuorChecksum's result for
    // the same text.
    EXPECT_EQ((*initial)["shares"][0]["sha256Hex"], QuorChecksum::sha256Hex("first file"));
    const std::string pin = "X-Corvane-Pin: 123456\r\n";
    EXPECT_EQ(get(banner.port, "/api/v1/download/" + firstId, pin).body, "first file");

    // "share PATH" and "unshare ID" lines on standard input change the list, and each change
    // prints the whole list again.
    serve.writeInput("share " + second.string() + "\n");
    const auto added = nextEvent(serve, "shares");
    ASSERT_TRUE(added);
    EXPECT_EQ((*added)["shares"].size(), 2u);
    serve.writeInput("unshare " + firstId + "\n");
    const auto removed = nextEvent(serve, "shares");
    ASSERT_TRUE(removed);
    ASSERT_EQ((*removed)["shares"].size(), 1u);
    EXPECT_EQ((*removed)["shares"][0]["fileName"], "second.txt");
    // Once unshared, the file's id gives 404 on download.
    EXPECT_EQ(get(banner.port, "/api/v1/download/" + firstId, pin).status, "404 Not Found");
    // A missing file given on standard input does not end the server; the error on standard error
    // is checked after exit.
    serve.writeInput("share /nonexistent/file\n");

    // Content-Length 5 is the size of "hello", and the file name header sets the name it is saved
    // under.
    const auto uploaded = roundTrip(banner.port, "POST /api/v1/upload HTTP/1.1\r\n" + pin +
                                                     "X-Corvane-Filename: note.txt\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(uploaded.status, "200 OK");
    const auto upload = nextEvent(serve, "upload");
    ASSERT_TRUE(upload);
    EXPECT_EQ((*upload)["fileName"], "note.txt");
    EXPECT_EQ((*upload)["localPath"], (downloads / "note.txt").string());
    EXPECT_EQ((*upload)["direction"], "phoneToMac");

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
    EXPECT_NE(serve.readErrors().find("corvane: cannot share /nonexistent/file"), std::string::npos);
}

TEST(ServeFilesTest, AShareThatCannotBeReadEndsTheCommand) {
    // The same missing file given as an option makes the start fail with status 1 and an error
    // naming the path.
    ServeProcess serve({"--port", "0", "--no-bonjour", "--share", "/nonexistent/file"});
    EXPECT_EQ(serve.waitForExit(), 1);
    EXPECT_NE(serve.readErrors().find("/nonexistent/file"), std::string::npos);
}

TEST(ServeRemoteTest, RemoteActionsAreCarriedOutAndPrintedUnlessSwitchedOff) {
    // Content-Length 22 is the byte length of the JSON body that follows the blank line.
    const std::string request = "POST /api/v1/remote HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nContent-Length: 22\r\n\r\n"
                                R"({"action":"slideNext"})";
    {
        // With --no-remote the action is answered as handled but not carried out.
        ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour", "--no-remote"});
        const auto banner = readBanner(serve);
        const auto answer = roundTrip(banner.port, request);
        EXPECT_EQ(answer.status, "200 OK");
        EXPECT_NE(answer.body.find("\"detail\":\"Handled slideNext\""), std::string::npos) << answer.body;
        serve.signal(SIGTERM);
        EXPECT_EQ(serve.waitForExit(), 0);
    }
    ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour"});
    const auto banner = readBanner(serve);
    const auto answer = roundTrip(banner.port, request);
    // With remote actions on, the detail describes what was actually done, and the event's success
    // flag decides the status: 200 on success, 500 otherwise.
    const auto body = nlohmann::json::parse(answer.body, nullptr, false);
    const auto event = nextEvent(serve, "remote");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["action"], "slideNext");
    EXPECT_EQ((*event)["detail"], body["detail"]);
    EXPECT_EQ(answer.status, (*event)["success"] == true ? "200 OK" : "500 Internal Server Error");
    EXPECT_NE(body["detail"], "Handled slideNext");
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}


// Runs of `corvane serve` sharing one home: its settings, histories and tile
// are seen by later runs and by the other commands. No session bus unless a
// test starts a private one, and no installed applications.
class ServeStateTest : public ::testing::Test {
protected:
    // Each test gets its own home: an unreachable session bus path, an empty system data path and
    // a private config folder, so no desktop state from the machine leaks in.
    ServeStateTest() {
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "no-bus").string());
        environment.set("XDG_DATA_DIRS", (temp.path() / "system").string());
        environment.set("XDG_CONFIG_HOME", (temp.path() / "config").string());
    }

    // Every server here gets a free port and no Bonjour; the temporary folder is passed to the
    // process as its second argument.
    ServeProcess serve(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--port", "0", "--no-bonjour"});
        return ServeProcess(std::move(arguments), temp.path());
    }

    // Runs other commands against the same data folder the servers use, so they see what the
    // servers stored.
    QuorProcessResult run(std::vector<std::string> arguments) { return runCorvane(data, std::move(arguments)); }

    // Returns the empty string when the settings file does not exist, so comparisons still work.
    std::string storedSettings() { return files::readAll(data / "Halvenor" / "Corvane" / "settings.json").value_or(""); }

    // Stops with SIGTERM and expects a clean exit with status 0.
    static void stop(ServeProcess& process) {
        process.signal(SIGTERM);
        EXPECT_EQ(process.waitForExit(), 0);
    }

    // Declared before data because members are set up in declaration order and data is built from
    // temp's path.
    TempDir temp;
    ScopedEnvironment environment;
    std::filesystem::path data = temp.path() / "data";
};

TEST_F(ServeStateTest, AStartedServerKeepsItsPINAndTokenAndOptionsAreStoredOnlyWithSave) {
    Banner first;
    {
        auto process = serve({});
        first = readBanner(process);
        stop(process);
    }
    ASSERT_EQ(first.pin.size(), 6u);
    const std::string stored = storedSettings();
    // The first start stores its generated PIN in the settings file.
    EXPECT_NE(stored.find("\"pairingPIN\": \"" + first.pin + "\""), std::string::npos) << stored;
    {
        auto process = serve({});
        const auto second = readBanner(process);
        // A second start with no options reuses the stored PIN and token.
        EXPECT_EQ(second.pin, first.pin);
        EXPECT_EQ(second.token, first.token);
        stop(process);
    }
    {
        // Options given without --save apply to this run only, which the unchanged settings file
        // below confirms.
        auto process = serve({"--pin", "654321", "--token", "abcdef0123456789abcdef01", "--no-auth"});
        const auto banner = readBanner(process);
        EXPECT_EQ(banner.pin, "654321");
        EXPECT_EQ(banner.token, "abcdef0123456789abcdef01");
        EXPECT_EQ(get(banner.port, "/api/v1/status").status, "200 OK");
        stop(process);
    }
    EXPECT_EQ(storedSettings(), stored);
    {
        // With --save, the PIN given is written to the settings file.
        auto process = serve({"--pin", "654321", "--save"});
        EXPECT_EQ(readBanner(process).pin, "654321");
        stop(process);
    }
    EXPECT_NE(storedSettings(), stored);
    auto process = serve({});
    const auto saved = readBanner(process);
    EXPECT_EQ(saved.pin, "654321");
    // The token was not given with --save, so the stored one stays; the earlier --no-auth was not
    // stored either, so status asks for credentials again.
    EXPECT_EQ(saved.token, first.token);
    EXPECT_EQ(get(saved.port, "/api/v1/status").status, "401 Unauthorized");
    stop(process);
}

TEST_F(ServeStateTest, TheTileShowsWhileItRunsAndWhatPhonesSendIsKeptAfterIt) {
    // Before any server runs there are no live tiles.
    EXPECT_EQ(run({"tiles"}).stdoutString(), "No live tiles.\n");
    auto process = serve({"--pin", "123456"});
    const auto banner = readBanner(process);
    ASSERT_NE(banner.port, 0);
    const auto tiles = run({"tiles"}).stdoutString();
    EXPECT_NE(tiles.find("Corvane Phone Bridge  Ready to Pair \u00B7 QR Bridge Online"), std::string::npos) << tiles;

    const auto post = [&](std::string_view path, std::string_view body) { return postAsPixel(banner.port, path, body); };
    EXPECT_EQ(post("/api/v1/notifications", R"({"title":"Bank","body":"Your code is 482913"})").status, "200 OK");
    EXPECT_EQ(post("/api/v1/clipboard", R"({"text":"from phone"})").status, "200 OK");
    // A new phone changes the tile.
    const auto json = nlohmann::json::parse(run({"tiles", "--json"}).stdoutString(), nullptr, false);
    ASSERT_TRUE(json.is_array() && json.size() == 1u) << json.dump();
    EXPECT_EQ(json[0]["primaryMetric"], "1 Paired");
    EXPECT_EQ(json[0]["secondaryMetric"], "LAN Companion Active");

    // The termination signal, too, ends it cleanly: the tile goes, the history stays.
    stop(process);
    // After SIGTERM the tile is gone, while the notification, clipboard and device histories stay
    // for the other commands.
    EXPECT_EQ(run({"tiles"}).stdoutString(), "No live tiles.\n");
    const auto history = run({"history", "notifications", "--json"});
    EXPECT_EQ(history.exitCode, 0) << history.stderrString();
    const auto notifications = nlohmann::json::parse(history.stdoutString(), nullptr, false);
    ASSERT_TRUE(notifications.is_array() && notifications.size() == 1u) << history.stdoutString();
    EXPECT_EQ(notifications[0]["title"], "Bank");
    EXPECT_EQ(notifications[0]["extractedOTP"], "482913");
    const auto clipboard = nlohmann::json::parse(run({"history", "clipboard", "--json"}).stdoutString(), nullptr, false);
    ASSERT_TRUE(clipboard.is_array() && clipboard.size() == 1u) << clipboard.dump();
    EXPECT_EQ(clipboard[0]["text"], "from phone");
    const auto devices = run({"history", "devices"}).stdoutString();
    EXPECT_NE(devices.find("Pixel"), std::string::npos) << devices;
}

// The PIN and token used to go to standard error, which ends up in log files anyone may read.
TEST_F(ServeStateTest, WithoutATerminalTheSecretsGoToAPrivateFileOnly) {
    auto process = serve({"--pin", "482913", "--token", "abcdef0123456789abcdef01"});
    const auto banner = readBanner(process);
    ASSERT_NE(banner.port, 0);
    // Without a terminal, the pairing details go to a file in the data folder.
    EXPECT_EQ(banner.pairingFile, data / "Halvenor" / "Corvane" / "pairing.txt");
    EXPECT_EQ(banner.pin, "482913");
    EXPECT_EQ(banner.token, "abcdef0123456789abcdef01");
    struct stat info {};
    ASSERT_EQ(::stat(banner.pairingFile.c_str(), &info), 0);
    // The file's permission bits must be 0600: read and write for its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    stop(process);
    const auto errors = process.readErrors();
    // Neither the PIN nor the token may appear on standard error.
    EXPECT_EQ(errors.find("482913"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("abcdef0123456789abcdef01"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(banner.pairingFile)) << "this run's copy goes with it";
}

// A half-written settings file used to give a new PIN and token without a word;
// temporary files of a killed run stayed for good.
TEST_F(ServeStateTest, StorageProblemsAreToldAndStaleTemporariesRemoved) {
    const auto folder = data / "Halvenor" / "Corvane";
    std::filesystem::create_directories(folder);
    // The JSON is cut off, so the settings cannot be parsed.
    writeFile(folder / "settings.json", "{\"serverPort\": 544");
    // An array holding one record that the store cannot read, which is reported below as 1 of 1
    // records left out.
    writeFile(folder / "notifications.json", R"([{"title": "no other member"}])");
    // A temporary-file name with a random part, dated long in the past below so that it counts as
    // left over.
    const auto stale = folder / (".transfers.json." + Uuid::random().string() + ".tmp");
    writeFile(stale, "[");
    // Access and modification times are both set to the same fixed second in the past.
    const timespec past[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), past, 0), 0);

    auto process = serve({});
    // The two notices come before the banner, first for notifications, then for settings.
    const auto notifications = process.readErrorLine();
    const auto settings = process.readErrorLine();
    ASSERT_TRUE(notifications && settings);
    EXPECT_TRUE(notifications->starts_with("corvane: 1 of 1 records in notifications.json could not be read and were "
                                           "left out; the old file is kept as " + folder.string() + "/notifications.json.corrupt-"))
        << *notifications;
    EXPECT_TRUE(settings->starts_with("corvane: Settings could not be read and were reset; the old file is kept as " +
                                      folder.string() + "/settings.json.corrupt-"))
        << *settings;
    // A storage event follows for each file in the same order; each names the copy it kept, which
    // must exist.
    for (const std::string file : {"notifications.json", "settings.json"}) {
        const auto event = nextJSONLine(process);
        ASSERT_TRUE(event);
        EXPECT_EQ((*event)["event"], "storage");
        EXPECT_EQ((*event)["file"], file);
        ASSERT_TRUE((*event)["keptAs"].is_string()) << event->dump();
        EXPECT_TRUE(std::filesystem::exists((*event)["keptAs"].get<std::string>()));
    }
    // The server still starts, and by the time of its banner the old temporary file has been
    // removed.
    ASSERT_NE(readBanner(process).port, 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
    stop(process);
}

// It used to start with a new token each time, answer clipboard posts with 200 and store nothing.
TEST_F(ServeStateTest, AnUnwritableDataFolderEndsTheStart) {
    // A regular file where a folder is needed makes the data folder impossible to create.
    writeFile(temp.path() / "blocker", "a file where a folder should be");
    const auto folder = temp.path() / "blocker" / "Corvane";
    auto process = serve({"--data-dir", folder.string()});
    EXPECT_EQ(process.waitForExit(), 1);
    const auto errors = process.readErrors();
    EXPECT_NE(errors.find("corvane: the data folder " + folder.string() + " cannot be written: "), std::string::npos)
        << errors;
}

TEST_F(ServeStateTest, AConnectCommandFromTheSuiteIsPrintedAsAJSONLine) {
    // Removes the unreachable bus address so the private bus started next sets its own.
    environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    PrivateSessionBus sessionBus;
    ASSERT_TRUE(sessionBus.isUp());
    auto process = serve({});
    ASSERT_NE(readBanner(process).port, 0);
    // Corvane counts as running once the server listens for commands.
    QuorProcessResult sent = run({"suite", "send", "linkConnectDevice", "--to", "Corvane", "--payload", "192.168.1.20:5555"});
    // Retries up to 50 times, 100 ms apart (about 5 s), until the server can take commands from
    // the suite.
    for (int i = 0; i < 50 && sent.exitCode != 0; ++i) {
        std::this_thread::sleep_for(100ms);
        sent = run({"suite", "send", "linkConnectDevice", "--to", "Corvane", "--payload", "192.168.1.20:5555"});
    }
    EXPECT_EQ(sent.exitCode, 0) << sent.stderrString();
    // The command arrives on standard output as a JSON line with its kind, target and payload as
    // sent.
    const auto command = nextJSONLine(process);
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["event"], "command");
    EXPECT_EQ((*command)["kind"], "linkConnectDevice");
    EXPECT_EQ((*command)["targetApp"], "Corvane");
    EXPECT_EQ((*command)["payload"], "192.168.1.20:5555");
    stop(process);
}

}  // namespace
}  // namespace corvane::testing
