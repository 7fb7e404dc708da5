// `corvane serve` for people (a terminal: banner and readable lines) and for
// scripts (--json or a pipe: JSON lines only, the banner on standard error).

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "CommandLineHarness.hpp"
#include "ServeProcess.hpp"
#include "cli/ServeEventText.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Sends a raw HTTP POST as the named device; the PIN header matches the --pin that serveOnTerminal
// passes, and Content-Length counts the body's bytes.
RawAnswer postAs(std::uint16_t port, std::string_view device, std::string_view path, std::string_view body) {
    return roundTrip(port, "POST " + std::string(path) + " HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nX-Corvane-Device: " +
                               std::string(device) + "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + std::string(body));
}

// Runs serve with a terminal on `stream`; once it listens, a phone sends a
// clipboard text and a notification twice; then the server is stopped.
TerminalRun serveOnTerminal(TerminalStream stream, std::vector<std::string> extra = {}) {
    CommandLineFakes fakes;  // a private home and data folder
    // The data and state folders point into the fake home, so the server reads and writes nothing
    // outside it during the run.
    fakes.environment().set("XDG_DATA_HOME", (fakes.home() / "data").string());
    fakes.environment().set("XDG_STATE_HOME", (fakes.home() / "state").string());
    // Port 0 lets the system pick a free port, which the callback reads back from the listening
    // line.
    std::vector<std::string> arguments{"serve", "--port", "0", "--pin", "123456", "--no-bonjour", "--host-name", "Desk"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Captured by reference, so the two posts happen once across repeated calls of the callback.
    bool sent = false;
    return runWithTerminal(arguments, stream, [&](pid_t pid, const TerminalRun& run) {
        const std::string& terminal = run.terminal;
        std::smatch match;
        // Static, so the pattern is compiled once; group 1 captures the port digits.
        static const std::regex listening(R"(listening on http://[^:]+:(\d+)/)");
        // The banner is on the terminal, or on standard error with --json.
        if (!sent && (std::regex_search(terminal, match, listening) || std::regex_search(run.piped, match, listening))) {
            const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
            postAs(port, "Ayşe's Phone", "/api/v1/clipboard", R"({"text":"twelve chars"})");
            // The body holds 482913; seeing it on the terminal later shows the notification event
            // was printed.
            postAs(port, "Ayşe's Phone", "/api/v1/notifications", R"({"app":"Bank","title":"Sign-in","body":"Your code is 482913"})");
            sent = true;
            return false;
        }
        // Only the terminal is searched: the readable notification line and, with --json, the JSON
        // event both carry 482913 there.
        if (sent && (terminal.find("482913") != std::string::npos)) {
            // A short pause lets output that follows the notification reach the terminal before
            // SIGTERM stops the server.
            std::this_thread::sleep_for(200ms);
            ::kill(pid, SIGTERM);
            return true;
        }
        return false;
    });
}

TEST(ServeOutputModeTest, ATerminalGetsTheBannerAndOneReadableLinePerEvent) {
    const auto run = serveOnTerminal(TerminalStream::output);
    EXPECT_EQ(run.status, 0);
    // With standard output a terminal and no --json, the piped stream gets nothing, not even the
    // banner.
    EXPECT_EQ(run.piped, "");
    const std::string& out = run.terminal;
    // The banner must open the output; a terminal's output translation turns each line feed into
    // \r\n, so readable lines are checked with a carriage return.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(^corvane: listening on http://\d+\.\d+\.\d+\.\d+:\d+/\r\n)"))) << out;
    EXPECT_NE(out.find("PIN: 123456\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\u2588"), std::string::npos) << "the QR code";
    // The phone is new once; both of its requests are one peer.
    EXPECT_NE(out.find("new phone: Ayşe's Phone at 127.0.0.1\r\n"), std::string::npos) << out;
    // find and rfind agree only when "new phone:" appears exactly once, so two requests from one
    // device give one peer event.
    EXPECT_EQ(out.find("new phone:"), out.rfind("new phone:")) << out;
    // "twelve chars" is 12 characters.
    EXPECT_NE(out.find("clipboard from Ayşe's Phone: 12 characters\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("notification from Bank: code 482913\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("{\""), std::string::npos) << "no JSON for people";
}

TEST(ServeOutputModeTest, JSONOnATerminalWhenAsked) {
    const auto run = serveOnTerminal(TerminalStream::output, {"--json"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.piped.find("corvane: listening on http://"), std::string::npos) << "banner on standard error";
    std::size_t lines = 0;
    for (const auto line : text::splitLines(run.terminal)) {
        const auto trimmed = text::trim(line);
        if (trimmed.empty()) continue;
        // Parsing with no callback and exceptions off returns a discarded value instead of
        // throwing, so a non-JSON line fails this check without aborting the test.
        EXPECT_FALSE(nlohmann::json::parse(trimmed, nullptr, false).is_discarded()) << trimmed;
        ++lines;
    }
    EXPECT_EQ(lines, 3u) << run.terminal;  // the peer, the clipboard, the notification
}

TEST(ServeOutputModeTest, PinAndTokenComeFromTheEnvironment) {
    ScopedEnvironment environment;
    environment.set("CORVANE_PIN", "246810");
    environment.set("CORVANE_TOKEN", "0123456789abcdef01234567");
    // ServeProcess passes on the test's environment except HOME, XDG_ and LANG entries, so both
    // variables reach the child; with every stream a pipe, readBanner finds them in the pairing
    // file.
    ServeProcess serve({"--port", "0", "--no-bonjour"});
    const auto banner = readBanner(serve);
    EXPECT_EQ(banner.pin, "246810");
    EXPECT_EQ(banner.token, "0123456789abcdef01234567");
    EXPECT_EQ(serve.readLine(300ms), std::nullopt) << "standard output carries only JSON events";
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);

    environment.set("CORVANE_PIN", "12345");  // checked as --pin is
    ServeProcess refused({"--port", "0", "--no-bonjour"});
    // A five-digit PIN ends the child with status 2; readErrors reads standard error until the
    // child closes it.
    EXPECT_EQ(refused.waitForExit(), 2);
    EXPECT_NE(refused.readErrors().find("six digits"), std::string::npos);
}

TEST(ServeEventTextTest, ReadableLines) {
    const auto en = QuorLanguage::en;
    // Characters, not bytes: ç,a,y,line feed,s,a,a,t,i gives 9, though ç takes two bytes in UTF-8.
    EXPECT_EQ(cli::ServeEventText::line("clipboard", {{"text", "çay\nsaati"}, {"senderName", "Ayşe's Phone"}}, en),
              "clipboard from Ayşe's Phone: 9 characters");
    // With an empty appName the title names the sender, and an extractedOTP replaces title and
    // body with "code" and the digits.
    EXPECT_EQ(cli::ServeEventText::line("notification", {{"appName", ""}, {"title", "Bank"}, {"body", "x"}, {"extractedOTP", "482913"}}, en),
              "notification from Bank: code 482913");
    // Without a code the line joins title and body with an em dash.
    EXPECT_EQ(cli::ServeEventText::line("notification", {{"appName", "Mail"}, {"title", "Hi"}, {"body", "there"}}, en),
              "notification from Mail: Hi \u2014 there");
    EXPECT_EQ(cli::ServeEventText::line("peer", {{"name", "iPhone"}, {"remoteAddress", "192.168.1.20"}}, en),
              "new phone: iPhone at 192.168.1.20");
    // The count is the length of the shares array, here 2.
    EXPECT_EQ(cli::ServeEventText::line("shares", {{"shares", nlohmann::json::array({1, 2})}}, en), "sharing 2 files");
    // What a phone sent cannot drive the terminal.
    EXPECT_EQ(cli::ServeEventText::line("peer", {{"name", "X\x1b[2J"}, {"remoteAddress", "::1"}}, en),
              "new phone: X\\x1b[2J at ::1");
}

}  // namespace
}  // namespace corvane::testing
