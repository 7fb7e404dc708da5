#pragma once

// `corvane serve` as a child process for the command-line tests: pipes on its
// standard streams, a private home, and the pairing details it leaves (in a
// private file, since neither standard output nor standard error is a terminal).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace corvane::testing {

// One `corvane serve` child with pipes on its standard streams.
class ServeProcess {
public:
    // `home`, when given, is kept after the child for a later run; otherwise a fresh one is removed with it.
    explicit ServeProcess(std::vector<std::string> arguments, std::optional<std::filesystem::path> home = std::nullopt)
        : ownsHome_(!home) {
        if (home) {
            home_ = *home;
        } else {
            std::string pattern = (std::filesystem::temp_directory_path() / "corvane-serve-XXXXXX").string();
            if (::mkdtemp(pattern.data())) home_ = pattern;
        }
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
        if (ownsHome_) std::filesystem::remove_all(home_, ec);
    }

    // The next line of standard output (without its line feed), or nothing within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return readLineFrom(stdout_, out_, timeout);
    }
    // The next line of standard error, likewise.
    std::optional<std::string> readErrorLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return readLineFrom(stderr_, err_, timeout);
    }

    // Everything on standard error not read yet, until the child closes it (bounded).
    std::string readErrors(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string errors = std::exchange(err_, std::string());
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
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    static std::optional<std::string> readLineFrom(int fd, std::string& buffer, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (const auto end = buffer.find('\n'); end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            if (!readSome(fd, buffer, deadline)) return std::nullopt;
        }
    }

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
    bool ownsHome_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    std::string out_, err_;
};

struct Banner {
    std::uint16_t port = 0;
    std::string address, pin, token, pairingURL;
    std::filesystem::path pairingFile;
    std::string details;  // the whole file, QR code included
};

// The server's pairing details: with standard error a pipe they are in the
// private file that standard error names after the listening line.
inline Banner readBanner(ServeProcess& serve) {
    Banner banner;
    const auto listening = serve.readErrorLine();
    std::smatch match;
    static const std::regex listeningLine(R"(corvane: listening on http://(\d+\.\d+\.\d+\.\d+):(\d+)/)");
    EXPECT_TRUE(listening && std::regex_match(*listening, match, listeningLine)) << listening.value_or("(nothing)");
    if (match.empty()) return banner;
    banner.address = match[1];
    banner.port = static_cast<std::uint16_t>(std::stoi(match[2]));
    const auto notice = serve.readErrorLine();
    static const std::regex noticeLine(R"(corvane: the PIN, token and pairing URL are in (.+) \(readable only by you\))");
    std::smatch file;
    EXPECT_TRUE(notice && std::regex_match(*notice, file, noticeLine)) << notice.value_or("(nothing)");
    if (file.empty()) return banner;
    banner.pairingFile = file[1].str();
    std::ifstream details(banner.pairingFile);
    banner.details.assign(std::istreambuf_iterator<char>(details), std::istreambuf_iterator<char>());
    std::istringstream lines(banner.details);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("PIN: ")) banner.pin = line.substr(5);
        if (line.starts_with("Token: ")) banner.token = line.substr(7);
        if (line.starts_with("Pairing URL: ")) banner.pairingURL = line.substr(13);
    }
    EXPECT_FALSE(banner.pin.empty() || banner.token.empty() || banner.pairingURL.empty()) << banner.pairingFile;
    return banner;
}

}  // namespace corvane::testing
