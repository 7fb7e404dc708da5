#pragma once

// The stand-ins for adb, scrcpy and the libimobiledevice tools (fakes/) that
// tests and benchmarks run instead of the real ones; each script says how it
// is told what to answer.

#include <filesystem>

namespace corvane::testing {

inline std::filesystem::path fakeToolsDir() { return std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/support/fakes"; }

}  // namespace corvane::testing
