/*
 * Checks the live-activity tile that LinkStore derives from a device list, a mirror count, a peer
 * count, the server flag and the streaming flag. A table of cases is run through the static
 * makeLiveActivityTile, and each row's primary and secondary metric, progress, tone and priority
 * are compared. The fixed fields (app, both titles, symbol and sender PID) are checked on every
 * row. A second test publishes a tile through a telemetry bus rooted in a temporary directory,
 * then reads it back along with the file it was stored in.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/store/LinkStore.hpp"
#include "kit/TempDir.hpp"
#include "kit/suite/QuorSuiteTelemetryBus.hpp"

namespace corvane {
namespace {

using Tone = QuorLiveActivityTile::Tone;

// All devices share the same serial and names and differ only in state, transport and battery.
// Battery telemetry is attached only when a level is given, so passing nullopt yields a device
// with no battery, which the table expects to give no progress and no percentage.
AndroidDevice androidDevice(AndroidDeviceState state, AndroidTransport transport, std::optional<int> battery) {
    AndroidDevice device;
    device.serial = "R58M123";
    device.state = state;
    device.transport = transport;
    device.manufacturer = "Google";
    device.modelName = "Pixel 8";
    // The level goes in the first argument. The other telemetry arguments are left empty or false.
    if (battery) device.battery = AndroidBatteryTelemetry(*battery, std::nullopt, false, false, "Battery", std::nullopt);
    return device;
}

// A row lists the five inputs to makeLiveActivityTile in call order, then the expected outputs.
// The name is streamed into every failure message so a broken row can be identified.
struct TileCase {
    const char* name;
    std::vector<AndroidDevice> devices;
    int mirrors;
    int peers;
    bool serverRunning;
    bool streaming;
    std::string primary;
    std::optional<std::string> secondary;
    std::optional<double> progress;
    Tone tone;
    int priority;
};

// When no device is ready, the metrics come from the server, peer and stream state. A ready
// device's display name takes over the primary metric, and a known battery adds " · 87%" and
// progress 0.87. Any mirroring or streaming raises the tone to success and the priority from 55 to
// 75.
TEST(LinkStoreTileTest, StateTable) {
    const auto ready = androidDevice(AndroidDeviceState::Kind::device, AndroidTransport::wifi, std::nullopt);
    const auto readyUSB = androidDevice(AndroidDeviceState::Kind::device, AndroidTransport::usb, 87);
    const auto unauthorized = androidDevice(AndroidDeviceState::Kind::unauthorized, AndroidTransport::usb, 50);
    const auto offline = androidDevice(AndroidDeviceState::Kind::offline, AndroidTransport::wifi, 50);
    // The USB rows also expect this name, so displayName must give the same result for readyUSB,
    // which differs only in transport and battery.
    const std::string name = ready.displayName();
    const std::vector<TileCase> cases{
        {"idle server", {}, 0, 0, true, false, "Ready to Pair", "QR Bridge Online", std::nullopt, Tone::neutral, 55},
        {"stopped", {}, 0, 0, false, false, "Standby", "Bridge Stopped", std::nullopt, Tone::neutral, 55},
        {"peers", {}, 0, 3, true, false, "3 Paired", "LAN Companion Active", std::nullopt, Tone::active, 55},
        {"display with viewers", {}, 0, 2, true, true, "Wireless Display", "2 viewer(s)", std::nullopt, Tone::success, 75},
        {"display alone", {}, 0, 0, false, true, "Wireless Display", "Streaming", std::nullopt, Tone::success, 75},
        {"only unready devices", {unauthorized, offline}, 0, 0, true, false, "Ready to Pair", "QR Bridge Online",
         std::nullopt, Tone::neutral, 55},
        {"wifi device", {ready}, 0, 0, true, false, name, "Wi-Fi ADB", std::nullopt, Tone::active, 55},
        {"mirroring with peers", {ready}, 1, 2, true, false, name, "Mirroring \u00B7 2 Companion", std::nullopt,
         Tone::success, 75},
        {"usb with battery", {offline, readyUSB}, 0, 0, true, false, name + " \u00B7 87%", "USB ADB", 0.87,
         Tone::active, 55},
        {"everything", {readyUSB}, 2, 1, true, true, name + " \u00B7 87%", "Mirroring \u00B7 Display Live \u00B7 1 Companion",
         0.87, Tone::success, 75},
        {"display only part", {ready}, 0, 0, true, true, name, "Display Live", std::nullopt, Tone::success, 75},
    };
    for (const auto& c : cases) {
        // The "usb with battery" row lists the offline device first and still expects readyUSB's
        // name, so an unready device is passed over in favour of a ready one.
        const auto tile = LinkStore::makeLiveActivityTile(c.devices, c.mirrors, c.peers, c.serverRunning, c.streaming);
        EXPECT_EQ(tile.primaryMetric, c.primary) << c.name;
        EXPECT_EQ(tile.secondaryMetric, c.secondary) << c.name;
        EXPECT_EQ(tile.progress, c.progress) << c.name;
        EXPECT_EQ(tile.tone, c.tone) << c.name;
        EXPECT_EQ(tile.priority, c.priority) << c.name;
        EXPECT_EQ(tile.app, QuorSuiteApp::corvane());
        EXPECT_EQ(tile.titleEN, "Corvane Phone Bridge");
        EXPECT_EQ(tile.titleTR, "Corvane Telefon Köprüsü");
        EXPECT_EQ(tile.symbolName, "iphone.and.arrow.forward");
        // Every tile is stamped with the id of the process that built it.
        EXPECT_EQ(tile.senderPID, ::getpid());
    }
}

// With no devices and the server running, this is the "idle server" row published for real. It is
// then read back through the same bus at the current time.
TEST(LinkStoreTileTest, PublishedTileIsReadBackFromTheBus) {
    testing::TempDir temp;
    const QuorSuiteTelemetryBus bus(temp.path());
    LinkStore store(temp.path() / "store");
    store.publishLiveTile({}, 0, 0, true, false, bus);
    const auto tiles = bus.readLiveTiles(std::chrono::system_clock::now(), 60);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].primaryMetric, "Ready to Pair");
    // The bus keeps one JSON file per app under LiveTiles in its root directory.
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "LiveTiles" / "corvane.json"));
}

}  // namespace
}  // namespace corvane
