// `corvane serve` as a user runs it: a real process, its printed lines, its
// answers on loopback and its exit statuses.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionEventStream.hpp"
#include "core/companion/CompanionTestClient.hpp"

extern char** environ;

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// One `corvane serve` child with pipes on its standard streams.
class ServeProcess {
public:
    explicit ServeProcess(std::vector<std::string> arguments) {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-serve-XXXXXX").string();
        if (::mkdtemp(pattern.data())) home_ = pattern;
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

        const std::string program = std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane";
        std::vector<std::string> argv{program, "serve"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // A private home: nothing the server writes lands in the real one.
        std::vector<std::string> env{"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                     "XDG_DATA_HOME=" + (home_ / "data").string(),
                                     "XDG_STATE_HOME=" + (home_ / "state").string(), "LANG=C.UTF-8"};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_") && !entry.starts_with("LANG=")) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }

    ~ServeProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_}) {
            if (fd >= 0) ::close(fd);
        }
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

    // The next line of standard output (without its line feed), or nothing within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (const auto end = out_.find('\n'); end != std::string::npos) {
                std::string line = out_.substr(0, end);
                out_.erase(0, end + 1);
                return line;
            }
            if (!readSome(stdout_, out_, deadline)) return std::nullopt;
        }
    }

    // Everything on standard error until the child closes it (bounded).
    std::string readErrors(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string errors;
        while (readSome(stderr_, errors, deadline)) {
        }
        return errors;
    }

    void signal(int number) { ::kill(pid_, number); }

    void closeInput() {
        ::close(stdin_);
        stdin_ = -1;
    }

    void writeInput(std::string_view text) {
        while (!text.empty()) {
            const auto written = ::write(stdin_, text.data(), text.size());
            if (written <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // The exit status, or -1 when the child did not exit within `timeout`.
    int waitForExit(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    static bool readSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        const auto got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        into.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::filesystem::path home_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    std::string out_;
};

struct Banner {
    std::uint16_t port = 0;
    std::string address, pin, token, pairingURL;
};

// Reads the lines printed once the server listens.
Banner readBanner(ServeProcess& serve) {
    Banner banner;
    const auto listening = serve.readLine();
    std::smatch match;
    static const std::regex listeningLine(R"(corvane: listening on http://(\d+\.\d+\.\d+\.\d+):(\d+)/)");
    EXPECT_TRUE(listening && std::regex_match(*listening, match, listeningLine)) << listening.value_or("(nothing)");
    if (match.empty()) return banner;
    banner.address = match[1];
    banner.port = static_cast<std::uint16_t>(std::stoi(match[2]));
    const auto pin = serve.readLine();
    const auto token = serve.readLine();
    const auto url = serve.readLine();
    EXPECT_TRUE(pin && pin->starts_with("PIN: "));
    EXPECT_TRUE(token && token->starts_with("Token: "));
    EXPECT_TRUE(url && url->starts_with("Pairing URL: "));
    if (pin) banner.pin = pin->substr(5);
    if (token) banner.token = token->substr(7);
    if (url) banner.pairingURL = url->substr(13);
    return banner;
}

TEST(ServeCommandTest, PrintsWhereItListensAndAnswersAsConfigured) {
    ServeProcess serve({"--port", "0", "--pin", "123456", "--token", "abcdef0123456789abcdef01", "--no-bonjour",
                        "--host-name", "Test Desk"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    EXPECT_EQ(banner.pin, "123456");
    EXPECT_EQ(banner.token, "abcdef0123456789abcdef01");
    EXPECT_EQ(banner.pairingURL,
              "http://" + banner.address + ":" + std::to_string(banner.port) + "/?token=abcdef0123456789abcdef01");
    // Then the pairing URL as a QR code of block characters.
    const auto qrLine = serve.readLine();
    ASSERT_TRUE(qrLine);
    EXPECT_NE(qrLine->find("\u2588"), std::string::npos) << *qrLine;

    const auto health = get(banner.port, "/api/v1/health");
    EXPECT_EQ(health.status, "200 OK");
    EXPECT_NE(health.body.find("\"hostName\":\"Test Desk\""), std::string::npos) << health.body;
    EXPECT_NE(health.body.find("\"port\":" + std::to_string(banner.port)), std::string::npos) << health.body;
    EXPECT_EQ(get(banner.port, "/api/v1/status").status, "401 Unauthorized");
    EXPECT_EQ(get(banner.port, "/api/v1/status", "X-Corvane-Pin: 123456\r\n").status, "200 OK");
    EXPECT_EQ(get(banner.port, "/api/v1/status?token=abcdef0123456789abcdef01").status, "200 OK");
    EXPECT_EQ(get(banner.port, "/nothing", "X-Corvane-Pin: 123456\r\n").status, "404 Not Found");
    EXPECT_EQ(roundTrip(banner.port, "OPTIONS /api/v1/status HTTP/1.1\r\n\r\n").status, "204 No Content");

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

TEST(ServeCommandTest, MakesFreshCredentialsAndStopsOnInterrupt) {
    ServeProcess serve({"--port", "0", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    EXPECT_TRUE(std::regex_match(banner.pin, std::regex("[0-9]{6}"))) << banner.pin;
    EXPECT_TRUE(std::regex_match(banner.token, std::regex("[0-9a-f]{24}"))) << banner.token;
    EXPECT_EQ(get(banner.port, "/api/v1/status", "X-Corvane-Pin: " + banner.pin + "\r\n").status, "200 OK");

    TestConnection idle(banner.port);  // an open connection must not hold up the exit
    idle.send("GET /api/v1/sta");
    serve.signal(SIGINT);
    EXPECT_EQ(serve.waitForExit(), 0);
    EXPECT_TRUE(idle.waitForClose(2s));
}

TEST(ServeCommandTest, WithoutAuthStatusIsOpenAndTheEndOfInputChangesNothing) {
    ServeProcess serve({"--port", "0", "--no-auth", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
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

    ServeProcess second({"--port", std::to_string(banner.port), "--no-bonjour"});
    EXPECT_EQ(second.waitForExit(), 1);
    const auto errors = second.readErrors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(std::to_string(banner.port)), std::string::npos) << errors;
    EXPECT_EQ(second.readLine(200ms), std::nullopt);

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(), 0);
}

// Skips the QR code after the banner: the next JSON line of standard output.
std::optional<nlohmann::json> nextJSONLine(ServeProcess& serve) {
    while (const auto line = serve.readLine()) {
        if (line->starts_with("{")) return nlohmann::json::parse(*line, nullptr, false);
    }
    return std::nullopt;
}

TEST(ServeCommandTest, ClipboardFromOptionAndStandardInputReachesPhones) {
    ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour", "--clipboard", "first"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    EXPECT_NE(get(banner.port, "/api/v1/clipboard", "X-Corvane-Pin: 123456\r\n").body.find("\"text\":\"first\""),
              std::string::npos);

    TestConnection stream(banner.port);
    stream.send("GET /api/v1/events HTTP/1.1\r\nX-Corvane-Pin: 123456\r\n\r\n");
    ASSERT_EQ(stream.receive(CompanionEventStream::head().size(), 5s), CompanionEventStream::head());
    serve.writeInput("clipboard hello\n");
    const auto event = stream.receiveUntil("\n\n", 1s);
    EXPECT_EQ(event, "event: clipboard\ndata: {\"sha256\":\"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\","
                     "\"text\":\"hello\"}\n\n");
    serve.writeInput("clipboard \r\n");  // the empty text, from a line with CR LF
    EXPECT_NE(stream.receiveUntil("\n\n", 1s).find("\"text\":\"\""), std::string::npos);

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

TEST(ServeCommandTest, PrintsWhatPhonesSendAsJSONLines) {
    ServeProcess serve({"--port", "0", "--pin", "123456", "--no-bonjour"});
    const auto banner = readBanner(serve);
    ASSERT_NE(banner.port, 0);
    const auto post = [&](std::string_view path, std::string_view body) {
        return roundTrip(banner.port, "POST " + std::string(path) +
                                          " HTTP/1.1\r\nX-Corvane-Pin: 123456\r\nX-Corvane-Device: Pixel\r\n"
                                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                          std::string(body));
    };
    EXPECT_EQ(post("/api/v1/clipboard", R"({"text":"from phone"})").status, "200 OK");
    const auto notification = post("/api/v1/notifications", R"({"title":"Bank","body":"Your code is 482913"})");
    EXPECT_NE(notification.body.find("\"otp\":\"482913\""), std::string::npos) << notification.body;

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
    EXPECT_EQ(nextJSONLine(serve).value_or(nlohmann::json())["event"], "peer");
    const auto mirrored = nextJSONLine(serve);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ((*mirrored)["event"], "notification");
    EXPECT_EQ((*mirrored)["extractedOTP"], "482913");
    EXPECT_EQ((*mirrored)["title"], "Bank");

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.waitForExit(), 0);
}

TEST(ServeCommandTest, RefusesAPINThatIsNotSixDigits) {
    for (const char* pin : {"12345", "1234567", "12a456"}) {
        ServeProcess serve({"--port", "0", "--no-bonjour", "--pin", pin});
        EXPECT_NE(serve.waitForExit(), 0) << pin;
        EXPECT_NE(serve.readErrors().find("six digits"), std::string::npos) << pin;
    }
}

}  // namespace
}  // namespace corvane::testing
