#pragma once

// Fixtures shared by the Android bridge tests: captured tool output (the fake
// adb and scrcpy scripts are in tests/support/fakes).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/android/AndroidADBError.hpp"
#include "kit/TempDir.hpp"

namespace corvane {
// Readable failure messages for the bridge's errors.
inline void PrintTo(const AndroidADBError& error, std::ostream* out) {
    *out << "AndroidADBError(" << static_cast<int>(error.kind()) << ", \"" << error.payload() << "\")";
}
}  // namespace corvane

namespace corvane::testing {

inline std::filesystem::path androidTestDir() { return CORVANE_TEST_DIR; }

// A captured output file, byte for byte.
inline std::string captured(const std::string& name) {
    std::ifstream in(androidTestDir() / "captured" / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        if (saved_.contains(name)) return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Argument vectors recorded by the fakes (one file per call, NUL after each argument), oldest first.
inline std::vector<std::vector<std::string>> recordedCalls(const std::filesystem::path& folder,
                                                           const std::string& extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> calls;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> arguments;
        std::string argument;
        while (std::getline(in, argument, '\0')) arguments.push_back(argument);
        calls.push_back(std::move(arguments));
    }
    return calls;
}

}  // namespace corvane::testing
