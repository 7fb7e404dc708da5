/*
 * Checks the pure functions that read adb and device shell output: device lists, battery dumps,
 * screen sizes, route tables and remote file stats. It also covers the validators, shell quoting
 * and buildScrcpyArguments. Most cases are tables run in a loop, with the input attached to each
 * failure message. Several inputs are captured outputs loaded through captured. Each function
 * takes text and returns values, so the tests pin down exactly which lines, tokens and edge values
 * are accepted.
 */
#include <gtest/gtest.h>

#include "AndroidTestSupport.hpp"
#include "core/android/AndroidADBParser.hpp"

using namespace corvane;
using namespace corvane::AndroidADBParser;
using corvane::testing::captured;

namespace {

// A fixed time is passed to the parser, and every device must carry it as lastSeen.
const TimePoint kNow = *isodate::parse("2026-12-13T09:15:42Z");

}  // namespace

// The Windows capture adds banner lines and CRLF endings, which must neither become devices nor
// stick to tokens.
TEST(ParseDevicesOutput, CapturedWindowsOutputWithBannerAndCRLF) {
    const auto devices = parseDevicesOutput(captured("devices-l-windows.txt"), kNow);
    ASSERT_EQ(devices.size(), 5u);

    EXPECT_EQ(devices[0].serial, "R5CW30ABCDE");
    EXPECT_TRUE(devices[0].state.isReady());
    EXPECT_EQ(devices[0].transport, AndroidTransport::usb);
    EXPECT_EQ(devices[0].product, "dm3qxxx");
    EXPECT_EQ(devices[0].modelToken, "SM_S918B");
    EXPECT_EQ(devices[0].deviceCodeName, "dm3q");
    EXPECT_EQ(devices[0].transportID, "3");
    // The display name comes from the model token, with underscores turned into spaces.
    EXPECT_EQ(devices[0].displayName(), "SM S918B");

    EXPECT_EQ(devices[1].serial, "192.168.1.42:5555");
    // A serial of address and port counts as Wi-Fi, and so does one ending in a _tcp service name.
    EXPECT_EQ(devices[1].transport, AndroidTransport::wifi);
    EXPECT_EQ(devices[2].serial, "adb-2A281FDH30012S-vWgJpA._adb-tls-connect._tcp");
    EXPECT_EQ(devices[2].transport, AndroidTransport::wifi);
    EXPECT_EQ(devices[3].state.kind(), AndroidDeviceState::Kind::offline);
    EXPECT_EQ(devices[3].transport, AndroidTransport::usb);
    EXPECT_EQ(devices[4].state.kind(), AndroidDeviceState::Kind::unauthorized);
    // An unauthorized line carries no model token, so the field stays absent.
    EXPECT_EQ(devices[4].modelToken, std::nullopt);

    // The device list gives none of these fields, so they stay empty.
    for (const auto& device : devices) {
        EXPECT_EQ(device.lastSeen, kNow);
        EXPECT_EQ(device.manufacturer, std::nullopt);
        EXPECT_EQ(device.battery, std::nullopt);
        EXPECT_EQ(device.wifiIP, std::nullopt);
    }
}

TEST(ParseDevicesOutput, CapturedLinuxOutputWithoutPermissions) {
    const auto devices = parseDevicesOutput(captured("devices-l-linux.txt"), kNow);
    ASSERT_EQ(devices.size(), 3u);
    // udev rules missing: the state keeps adb's explanation, which is also its label.
    const std::string noPermissions = "no permissions (missing udev rules? user is in the plugdev group)";
    EXPECT_EQ(devices[1].serial, "0123456789ABCDEF");
    EXPECT_EQ(devices[1].state, AndroidDeviceState::unknown(noPermissions));
    EXPECT_FALSE(devices[1].state.isReady());
    EXPECT_EQ(devices[1].state.localizedLabel(QuorLanguage::en), noPermissions);
    EXPECT_EQ(devices[1].transport, AndroidTransport::usb);
    // transport_id is still read after a state of several words.
    EXPECT_EQ(devices[1].transportID, "8");
    EXPECT_EQ(devices[2].state.kind(), AndroidDeviceState::Kind::recovery);
    // Recovery is a known state kind, not an unknown one.
    EXPECT_EQ(devices[2].displayName(), "moto g84 5G");
}

TEST(ParseDevicesOutput, LineRules) {
    struct Case {
        const char* name;
        std::string output;
        std::size_t count;
    };
    // A serial with no state is dropped, and lines starting with * are skipped. Tabs separate like
    // spaces, and U+2028 ends a line just as a newline does.
    const Case cases[] = {
        {"banner only", captured("devices-l-empty.txt"), 0},
        {"empty", "", 0},
        {"serial alone", "R5CW30ABCDE\n", 0},
        {"star line", "* daemon started successfully\nX device\n", 1},
        {"tabs", "R5CW30ABCDE\tdevice\r\n", 1},
        {"unicode line separator", "A device\u2028B offline", 2},
        {"garbage", std::string("\xff\xfe\x00\x80\n", 5), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDevicesOutput(c.output, kNow).size(), c.count) << c.name;
}

TEST(ParseDevicesOutput, NoPermissionsKeepsAdbsWordsUpToTheLink) {
    struct Case {
        const char* line;
        const char* state;
        std::optional<std::string> transportID;
    };
    // The state runs up to a "; see [" link, or else up to the closing parenthesis. The usb and
    // transport_id tokens after it are still read.
    const Case cases[] = {
        {"S  no permissions (user alice is not in the plugdev group); see [http://developer.android.com/tools/device.html]"
         " usb:1-3 transport_id:8",
         "no permissions (user alice is not in the plugdev group)", "8"},
        // Older adb wrote a ";" inside the parentheses.
        {"S no permissions (user in plugdev group; are your udev rules wrong?); see [http://x/y] usb:1-1 transport_id:2",
         "no permissions (user in plugdev group; are your udev rules wrong?)", "2"},
        {"S no permissions; see [http://developer.android.com/tools/device.html] transport_id:4", "no permissions", "4"},
        {"S	no  permissions usb:1-1 transport_id:5", "no permissions", "5"},
        {"S no permissions", "no permissions", std::nullopt},
        // Only adb's own wording is read as one state of several words.
        {"S no device transport_id:6", "no", "6"},
        {"S No permissions transport_id:7", "No", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto devices = parseDevicesOutput(c.line, kNow);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].serial, "S");
        EXPECT_EQ(devices[0].state, AndroidDeviceState::unknown(c.state));
        EXPECT_EQ(devices[0].transportID, c.transportID);
    }
}

TEST(ParseDevicesOutput, TransportAndTokens) {
    const auto one = [](const std::string& line) { return parseDevicesOutput(line, kNow).at(0); };
    // A usb: token decides the transport even when the serial looks like an address.
    EXPECT_EQ(one("192.168.1.42:5555 device").transport, AndroidTransport::wifi);
    EXPECT_EQ(one("192.168.1.42:5555 device usb:1-1").transport, AndroidTransport::usb);
    EXPECT_EQ(one("adb-X._adb._tcp device").transport, AndroidTransport::wifi);
    EXPECT_EQ(one("R5CW30ABCDE device").transport, AndroidTransport::usb);

    const auto unauthorized = one("9B311FFAZ004N3 unauthorized");
    EXPECT_EQ(unauthorized.state.kind(), AndroidDeviceState::Kind::unauthorized);
    EXPECT_EQ(unauthorized.product, std::nullopt);
    // Missing tokens leave product and transportID absent.
    EXPECT_EQ(unauthorized.transportID, std::nullopt);

    // A later token of the same kind wins; unknown kinds are ignored.
    const auto repeated = one("X device model:A model:B_C features:shell_v2 device:");
    EXPECT_EQ(repeated.modelToken, "B_C");
    // An empty value such as device: gives an empty string, not an absent one.
    EXPECT_EQ(repeated.deviceCodeName, "");
}

TEST(ParseDumpsysBattery, CapturedPhones) {
    struct Case {
        const char* file;
        AndroidBatteryTelemetry expected;
    };
    // Each capture holds one phone's dump. The expected values are level, temperature, charging,
    // full, power source and voltage, in that order.
    const Case cases[] = {
        {"battery-samsung-s23.txt", {85, 28.5, true, false, "USB", 4213}},
        {"battery-pixel8-full.txt", {100, 31.2, true, true, "AC", 4412}},
        {"battery-xiaomi-discharging.txt", {57, 30.1, false, false, "Battery", 3861}},
        {"battery-oneplus-wireless.txt", {42, 33.4, true, false, "Wireless", 3950}},
        {"battery-emulator.txt", {100, 25.0, true, false, "AC", 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto battery = parseDumpsysBattery(captured(c.file));
        ASSERT_TRUE(battery.has_value());
        EXPECT_EQ(battery->level, c.expected.level);
        ASSERT_TRUE(battery->temperatureCelsius.has_value());
        // The reading is in tenths of a degree, as the case turning -12 into -1.2 below shows.
        EXPECT_DOUBLE_EQ(*battery->temperatureCelsius, *c.expected.temperatureCelsius);
        EXPECT_EQ(battery->isCharging, c.expected.isCharging);
        EXPECT_EQ(battery->isFull, c.expected.isFull);
        EXPECT_EQ(battery->powerSource, c.expected.powerSource);
        EXPECT_EQ(battery->voltageMillivolts, c.expected.voltageMillivolts);
    }
}

TEST(ParseDumpsysBattery, Rules) {
    // Without a usable level there is no result, whatever else the dump holds.
    EXPECT_EQ(parseDumpsysBattery(""), std::nullopt);
    EXPECT_EQ(parseDumpsysBattery("temperature: 285\nstatus: 2\n"), std::nullopt);
    EXPECT_EQ(parseDumpsysBattery("level: 85\nlevel: high\n"), std::nullopt);  // a later unreadable level erases it

    const auto zeroVoltage = parseDumpsysBattery("level: 20\nvoltage: 0\n");
    ASSERT_TRUE(zeroVoltage);
    // A zero voltage counts as no reading. With no temperature line and no power flag, the source
    // is Battery and nothing is charging.
    EXPECT_EQ(zeroVoltage->voltageMillivolts, std::nullopt);
    EXPECT_EQ(zeroVoltage->temperatureCelsius, std::nullopt);
    EXPECT_FALSE(zeroVoltage->isCharging);
    EXPECT_EQ(zeroVoltage->powerSource, "Battery");

    // A zero voltage keeps an earlier reading; the level is clamped.
    const auto kept = parseDumpsysBattery("level: 140\nvoltage: 3900\nvoltage: 0\n  AC POWERED :  TRUE \nstatus: 3\n");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->level, 100);
    EXPECT_EQ(kept->voltageMillivolts, 3900);
    EXPECT_EQ(kept->powerSource, "AC");
    EXPECT_FALSE(kept->isCharging);  // status 3 (discharging) wins over the power flag

    // No status: charging when any source powers the phone.
    const auto noStatus = parseDumpsysBattery("level: -5\r\nUSB powered: true\r\ntemperature: -12\r\n");
    ASSERT_TRUE(noStatus);
    EXPECT_EQ(noStatus->level, 0);
    EXPECT_TRUE(noStatus->isCharging);
    EXPECT_DOUBLE_EQ(*noStatus->temperatureCelsius, -1.2);

    // "true" must match exactly; "yes" or "1" do not power anything.
    EXPECT_EQ(parseDumpsysBattery("level: 5\nAC powered: yes\nUSB powered: 1\n")->powerSource, "Battery");
}

TEST(ParseWindowManagerSize, CapturedAndRules) {
    // Without an override line the two override fields stay empty.
    EXPECT_EQ(parseWindowManagerSize(captured("wm-size.txt")),
              (AndroidScreenResolution{1080, 2340, std::nullopt, std::nullopt}));
    EXPECT_EQ(parseWindowManagerSize(captured("wm-size-override.txt")), (AndroidScreenResolution{1440, 3120, 1080, 2340}));
    EXPECT_EQ(parseWindowManagerSize("Physical size: 1080x2400\nOverride size: 720x1600\n"),
              (AndroidScreenResolution{1080, 2400, 720, 1600}));
    // An override with no physical line is reported as the physical size.
    EXPECT_EQ(parseWindowManagerSize("Override size: 720x1600\n"),
              (AndroidScreenResolution{720, 1600, std::nullopt, std::nullopt}));
    // A zero side makes the size unreadable.
    EXPECT_EQ(parseWindowManagerSize("Physical size: 0x2400\n"), std::nullopt);
    // The label matches in any case, spaces around the numbers are trimmed, and × works as a
    // separator like x or X.
    EXPECT_EQ(parseWindowManagerSize("PHYSICAL SIZE:  1080 \u00D7 2400 \n"),
              (AndroidScreenResolution{1080, 2400, std::nullopt, std::nullopt}));
    EXPECT_EQ(parseWindowManagerSize("Physical size: 1080X2400x3\n"), std::nullopt);
    // A later unreadable line of the same label erases the earlier size.
    EXPECT_EQ(parseWindowManagerSize("Physical size: 1080x2400\nPhysical size: big\n"), std::nullopt);
    // A zero override is dropped while the physical size is kept.
    EXPECT_EQ(parseWindowManagerSize("Physical size: 1080x2400\nOverride size: 0x0\n"),
              (AndroidScreenResolution{1080, 2400, std::nullopt, std::nullopt}));
    // Only the Physical and Override labels are read.
    EXPECT_EQ(parseWindowManagerSize("size: 1080x2400"), std::nullopt);
}

TEST(IsValidIPv4, Table) {
    // 1..2.3.4 and 1.2.3.4. pass as four numbers, so empty parts between dots are not counted. A
    // leading zero is accepted, and each number must lie from 0 to 255.
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.42", true}, {"0.0.0.0", true},      {"255.255.255.255", true}, {"1..2.3.4", true},
        {"1.2.3.4.", true},     {"192.168.1.256", false}, {"1.2.3", false},        {"1.2.3.4.5", false},
        {"a.b.c.d", false},     {"", false},            {"-1.2.3.4", false},       {"1.2.3.04", true},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidIPv4(text), valid) << text;
}

TEST(ParseWiFiIPAddress, CapturedRoutesAndRules) {
    // When a Wi-Fi route is present, its src address wins. With only a mobile route, that route's
    // address is used instead.
    EXPECT_EQ(parseWiFiIPAddress(captured("ip-route-mobile-and-wifi.txt")), "192.168.1.42");
    EXPECT_EQ(parseWiFiIPAddress(captured("ip-route-mobile-only.txt")), "10.193.122.17");
    // Loopback, a route with no src and a src with no address after it all give nothing.
    EXPECT_EQ(parseWiFiIPAddress("127.0.0.0/8 dev lo src 127.0.0.1\n"), std::nullopt);
    EXPECT_EQ(parseWiFiIPAddress("default via 192.168.1.1 dev wlan0\n"), std::nullopt);
    EXPECT_EQ(parseWiFiIPAddress("x dev wlan0 src\n"), std::nullopt);
    // Only the first "src" of a line is looked at.
    EXPECT_EQ(parseWiFiIPAddress("x dev wlan0 src bogus src 192.168.1.9\n"), std::nullopt);
    // The Wi-Fi test is case-sensitive, so WLAN0 counts as another interface.
    EXPECT_EQ(parseWiFiIPAddress("a dev WLAN0 src 10.0.0.1\nb dev wifi0 src 10.0.0.2\n"), "10.0.0.2");
    // Among interfaces that are not Wi-Fi, the earlier line wins.
    EXPECT_EQ(parseWiFiIPAddress("a dev eth0 src 10.0.0.1\nb dev rmnet src 10.0.0.2\n"), "10.0.0.1");
    EXPECT_EQ(parseWiFiIPAddress(""), std::nullopt);
}

TEST(IsValidHostPort, Table) {
    // The port must be digits only, from 1 to 65535. The host must be present, contain no space
    // and not begin with a dash.
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.42:5555", true},
        {"192.168.1.42:37123", true},
        {"phone.local:5555", true},
        {"192.168.1.42", false},
        {":5555", false},
        {"192.168.1.42:", false},
        {"192.168.1.42:0", false},
        {"192.168.1.42:65536", false},
        {"192.168.1.42:+555", false},
        {"192.168.1.42:55a", false},
        {"-L:5555", false},
        {"192.168 .1.42:5555", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidHostPort(text), valid) << text;
}

TEST(ParseRemoteFileSize, RegularFilesOnly) {
    // Each input is stat output: a hexadecimal mode, a colon and a size. Only a mode that marks a
    // regular file yields a size. Hex digits match in any case and surrounding whitespace is
    // trimmed. 2147483648, one past the 32-bit signed maximum, still fits, while a size too large
    // for 64 bits fails.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"81a4:2048\n", 2048},
        {"81A4:0", 0},
        {"  8180:2147483648\r\n", 2147483648},
        {"41f9:4096\n", std::nullopt},  // a folder
        {"2190:0", std::nullopt},        // a character device
        {"81a4:", std::nullopt},
        {":12", std::nullopt},
        {"81a4:-1", std::nullopt},
        {"81a4:12 13", std::nullopt},
        {"81a4:99999999999999999999", std::nullopt},
        {"zz:12", std::nullopt},
        {"stat: '/sdcard/x': No such file or directory", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, size] : cases) EXPECT_EQ(parseRemoteFileSize(output), size) << output;
}

TEST(ShellQuoted, OneWordWhateverItHolds) {
    // The word is wrapped in single quotes, and each single quote inside becomes '\'' so the shell
    // reads one word. The empty word becomes '', and $, backticks, * and newline stay literal
    // inside the quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"", "''"},
        {"/sdcard/a b.txt", "'/sdcard/a b.txt'"},
        {"it's", "'it'\\''s'"},
        {"$(reboot);`id` *\n", "'$(reboot);`id` *\n'"},
    };
    for (const auto& [word, quoted] : cases) EXPECT_EQ(shellQuoted(word), quoted) << word;
}

TEST(BuildScrcpyArguments, PresetsAndOptions) {
    using V = std::vector<std::string>;
    ScrcpyLaunchOptions plain;
    // The serial always comes first as -s S, followed by the preset's own frame rate, bit rate and
    // size flags.
    EXPECT_EQ(buildScrcpyArguments("S", ScrcpyPreset::ultra60fps, plain),
              (V{"-s", "S", "--max-fps", "60", "--video-bit-rate", "16M", "--max-size", "1920"}));
    EXPECT_EQ(buildScrcpyArguments("S", ScrcpyPreset::lowLatencyWifi, plain),
              (V{"-s", "S", "--max-fps", "45", "--video-bit-rate", "4M", "--max-size", "1080", "--video-buffer", "0",
                 "--audio-buffer", "30"}));

    ScrcpyLaunchOptions titled;
    titled.windowTitle = "  Corvane \u00B7 Pixel 8 \n";
    titled.alwaysOnTop = true;
    // alwaysOnTop adds its flag before the title, and the title is trimmed of surrounding spaces
    // and newlines.
    EXPECT_EQ(buildScrcpyArguments("R5CW30ABCDE", ScrcpyPreset::balanced, titled),
              (V{"-s", "R5CW30ABCDE", "--max-fps", "60", "--video-bit-rate", "8M", "--max-size", "1440",
                 "--always-on-top", "--window-title", "Corvane \u00B7 Pixel 8"}));

    ScrcpyLaunchOptions both;
    both.stayAwakeOverride = true;
    both.noAudioOverride = true;
    // The overrides add stay-awake and no-audio, and --no-audio appears only once when the preset
    // already brings it.
    EXPECT_EQ(buildScrcpyArguments("S", ScrcpyPreset::noAudioPresentation, both),
              (V{"-s", "S", "--max-fps", "60", "--no-audio", "--stay-awake", "--show-touches"}));
    EXPECT_EQ(buildScrcpyArguments("S", ScrcpyPreset::ultra60fps, both),
              (V{"-s", "S", "--max-fps", "60", "--video-bit-rate", "16M", "--max-size", "1920", "--stay-awake",
                 "--no-audio"}));

    ScrcpyLaunchOptions notAwake;
    notAwake.stayAwakeOverride = false;
    notAwake.windowTitle = " \t ";
    // A title of only whitespace is left out. A false stayAwakeOverride does not remove the
    // --stay-awake that keepScreenOff brings.
    EXPECT_EQ(buildScrcpyArguments("S", ScrcpyPreset::keepScreenOff, notAwake),
              (V{"-s", "S", "--max-fps", "60", "--turn-screen-off", "--stay-awake", "--power-off-on-close"}));
}
