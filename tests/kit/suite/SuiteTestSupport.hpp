#pragma once

// Shared by the suite tests: environment overrides that are undone at the end
// of the test, a logger writing into the test's folder, and a counter of
// observer calls to wait on.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/logging/QuorAppLogger.hpp"

namespace corvane::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    // `value` absent removes the variable.
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* previous = std::getenv(name.c_str());
        saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::shared_ptr<QuorAppLogger> scratchLogger(const std::filesystem::path& directory) {
    return std::make_shared<QuorAppLogger>("CorvaneSuiteTests", directory, 1 << 20, 1, nullptr);
}

// Counts the calls of an observer's handler, which runs on the observer's thread.
class CallCounter {
public:
    std::function<void()> handler() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++calls_;
            called_.notify_all();
        };
    }
    bool waitFor(int calls, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return called_.wait_for(lock, limit, [&] { return calls_ >= calls; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable called_;
    int calls_ = 0;
};

}  // namespace corvane::testing
