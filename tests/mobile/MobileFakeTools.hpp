#pragma once

// The Android tests' fake world (fake adb, call records, private home) plus the
// libimobiledevice tools, answered by the same fake adb with the tool's name as
// the first word of the call, and a fake sysfs tree.

#include <filesystem>
#include <string>
#include <vector>

#include "core/android/AndroidFakeTools.hpp"
#include "mobile/MobileToolRunner.hpp"

namespace corvane::testing {

inline constexpr const char* kLibimobiledeviceTools[] = {"idevice_id", "ideviceinfo", "ideviceinstaller",
                                                         "idevicebackup2"};

class FakeMobileTools : public FakeAndroidTools {
public:
    FakeMobileTools() {
        for (const char* tool : kLibimobiledeviceTools)
            std::filesystem::create_symlink(fakeToolsDir() / "idevice-tool", tools() / tool);
        std::filesystem::create_directories(sysfs() / "bus" / "usb" / "devices");
    }

    std::filesystem::path sysfs() const { return root() / "sys"; }

    MobileToolOptions mobileOptions(std::chrono::milliseconds queryTimeout = std::chrono::seconds(20)) const {
        MobileToolOptions options;
        options.resourcesDirectory = std::nullopt;
        options.leadingSearchDirectories = {tools().string()};
        options.queryTimeout = queryTimeout;
        return options;
    }

    // A USB device folder of the fake sysfs tree.
    void usbDevice(const std::string& name, const std::string& vendor, const std::string& product,
                   const std::string& serial) const {
        const auto folder = sysfs() / "bus" / "usb" / "devices" / name;
        writeFile(folder / "idVendor", vendor + "\n");
        if (!product.empty()) writeFile(folder / "product", product + "\n");
        if (!serial.empty()) writeFile(folder / "serial", serial + "\n");
    }

    // The recorded calls of one tool: adb's without a tool name, the others' without their name.
    std::vector<std::vector<std::string>> callsOf(const std::string& tool) const {
        std::vector<std::vector<std::string>> calls;
        for (auto call : adbCalls()) {
            const bool isIOSTool = !call.empty() && std::any_of(std::begin(kLibimobiledeviceTools),
                                                                 std::end(kLibimobiledeviceTools),
                                                                 [&](const char* name) { return call[0] == name; });
            if (tool == "adb" && !isIOSTool) calls.push_back(call);
            if (tool != "adb" && isIOSTool && call[0] == tool) calls.emplace_back(call.begin() + 1, call.end());
        }
        return calls;
    }
};

}  // namespace corvane::testing
