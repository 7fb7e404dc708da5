#pragma once

// The view model of the tray tests: the fake adb answers a device list (and, when
// asked, a battery report) and the test waits until the list has arrived.

#include <chrono>
#include <string>
#include <vector>

#include "StudioTestSupport.hpp"
#include "core/android/AndroidTestSupport.hpp"

namespace corvane::testing {

inline const std::string readyPhone = "R5CW30ABCDE            device usb:1-1 product:dm3qxxx model:SM_S918B device:dm3q transport_id:3\n";
inline const std::string offlinePhone = "ZY22GXK9QM             offline usb:1-4 product:lima model:moto_g84_5G device:lima transport_id:9\n";
inline const std::string wifiPhone = "192.168.1.50:5555      device product:shiba model:Pixel_8 device:shiba transport_id:4\n";

inline std::string deviceList(const std::vector<std::string>& lines) {
    std::string out = "List of devices attached\n";
    for (const auto& line : lines) out += line;
    return out + "\n";
}

// Answers `lines` to the device listing, refreshes and waits for `count` devices.
inline bool showDevices(StudioWorld& world, const std::vector<std::string>& lines) {
    if (!waitUntil([&] { return !world.model->isRefreshingDevices(); })) return false;
    world.fake.answer({"devices", "-l"}, deviceList(lines));
    world.model->refreshAndroidDevices(true);
    return waitUntil([&] {
        return !world.model->isRefreshingDevices() && world.model->androidDevices().size() == lines.size();
    });
}

inline void addPhone(LinkStudioViewModel& model, const std::string& name, const std::string& address) {
    model.recordCompanionPeer(CompanionPeer(name + "@" + address, name, "iOS", address, std::chrono::system_clock::now()));
}

}  // namespace corvane::testing
