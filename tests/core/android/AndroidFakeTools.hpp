#pragma once

// A private world for one service test: the fake adb and scrcpy in a tools
// folder of their own, an answer folder, call records, and a home folder
// (Desktop, Pictures) that stands in for the user's.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AndroidTestSupport.hpp"
#include "core/android/AndroidADBService.hpp"
#include "kit/process/QuorBinaryLocator.hpp"
#include "support/FakeTools.hpp"

namespace corvane::testing {

class FakeAndroidTools {
public:
    FakeAndroidTools() {
        for (const auto& dir : {tools(), scenario(), calls(), mirrors(), home()}) std::filesystem::create_directories(dir);
        for (const char* tool : {"adb", "scrcpy"})
            std::filesystem::create_symlink(fakeToolsDir() / tool, tools() / tool);
        env_.set("FAKE_ADB_SCENARIO", scenario().string());
        env_.set("FAKE_ADB_RECORD", calls().string());
        env_.set("FAKE_SCRCPY_RECORD", mirrors().string());
        env_.unset("FAKE_SCRCPY_MODE");
        env_.set("HOME", home().string());
        env_.set("XDG_CONFIG_HOME", (home() / ".config").string());
        env_.unset("ANDROID_HOME");
        env_.unset("ANDROID_SDK_ROOT");
    }

    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path tools() const { return root() / "tools"; }
    std::filesystem::path scenario() const { return root() / "scenario"; }
    std::filesystem::path calls() const { return root() / "calls"; }
    std::filesystem::path mirrors() const { return root() / "mirrors"; }
    std::filesystem::path home() const { return root() / "home"; }
    ScopedEnvironment& environment() { return env_; }

    AndroidADBServiceOptions options(std::chrono::milliseconds listTimeout = std::chrono::seconds(20)) const {
        AndroidADBServiceOptions options;
        options.resourcesDirectory = std::nullopt;
        options.leadingSearchDirectories = {tools().string()};
        options.listTimeout = listTimeout;
        options.wifiSwitchDelay = std::chrono::milliseconds(0);
        return options;
    }

    // The answer to an adb call whose arguments begin with `arguments`.
    void answer(const std::vector<std::string>& arguments, const std::string& out, int status = 0,
                const std::string& err = "") {
        const auto base = forget(arguments);
        writeFile(base + ".out", out);
        if (!err.empty()) writeFile(base + ".err", err);
        writeFile(base + ".status", std::to_string(status));
    }
    // adb writes `out` and then never exits on its own.
    void hang(const std::vector<std::string>& arguments, const std::string& out = "") {
        const auto base = forget(arguments);
        writeFile(base + ".out", out);
        writeFile(base + ".hang", "");
    }
    // adb runs this bash script with the call's arguments.
    void script(const std::vector<std::string>& arguments, const std::string& body) {
        writeFile(forget(arguments) + ".sh", body);
    }
    void removeTool(const char* name) { std::filesystem::remove(tools() / name); }

    std::vector<std::vector<std::string>> adbCalls() const { return recordedCalls(calls(), ".call"); }
    std::vector<std::vector<std::string>> mirrorArguments() const { return recordedCalls(mirrors(), ".args"); }
    std::vector<std::vector<std::string>> mirrorEnvironments() const { return recordedCalls(mirrors(), ".env"); }
    // Process ids of the adb calls, from the record names ("TIME.PID.call").
    std::vector<pid_t> adbCallPids() const { return pidsOf(calls(), ".call"); }
    std::vector<pid_t> mirrorPids() const { return pidsOf(mirrors(), ".args"); }

    // True when the system itself offers the tool, so "not found" cannot be tested here.
    static bool systemHas(const char* tool) { return QuorBinaryLocator::locate(tool, std::nullopt, {}).has_value(); }

private:
    // Removes an earlier answer to the same call; returns the answer files' common stem.
    std::string forget(const std::vector<std::string>& arguments) const {
        const std::string base = (scenario() / key(arguments)).string();
        for (const char* suffix : {".out", ".err", ".status", ".hang", ".sh"}) std::filesystem::remove(base + suffix);
        return base;
    }
    static std::string key(const std::vector<std::string>& arguments) {
        std::string joined;
        for (const auto& argument : arguments) joined += (joined.empty() ? "" : "_") + argument;
        std::replace(joined.begin(), joined.end(), '/', '%');
        return joined;
    }
    static std::vector<pid_t> pidsOf(const std::filesystem::path& folder, const std::string& extension) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == extension) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<pid_t> pids;
        for (const auto& file : files) {
            const std::string name = file.stem().string();  // TIME.PID
            pids.push_back(static_cast<pid_t>(std::stol(name.substr(name.rfind('.') + 1))));
        }
        return pids;
    }

    TempDir dir_;
    ScopedEnvironment env_;
};

// Waits (bounded) until `condition` holds; the handlers under test run on other threads.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// True when `pid` is gone entirely: exited and reaped, not a zombie.
inline bool isReaped(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

}  // namespace corvane::testing
