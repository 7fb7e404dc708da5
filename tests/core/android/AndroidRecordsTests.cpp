/*
 * Checks the Android value types: parsing adb state tokens, English and Turkish labels, and their
 * JSON forms. Some states encode as one-key objects, an unknown one carrying its token under "_0",
 * and optional members are left out instead of written as null. It also covers battery level
 * clamping, per-axis resolution overrides, the rules behind a device's display name, hashing that
 * follows equality, the hardware key table, error descriptions and the launch options' JSON keys.
 * Most tests encode a value, decode it again and compare the result with the original.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "core/android/AndroidADBError.hpp"
#include "core/android/AndroidBinaryStatus.hpp"
#include "core/android/AndroidDevice.hpp"
#include "core/android/AndroidHardwareKey.hpp"
#include "core/android/ScrcpyLaunchOptions.hpp"
#include "kit/foundation/IsoDate.hpp"

using namespace corvane;
using nlohmann::json;

namespace {

// One row per adb token: the expected kind and the label expected in each language.
struct StateCase {
    const char* token;
    AndroidDeviceState::Kind kind;
    const char* en;
    const char* tr;
};

// The tokens are mixed in case, so the table shows matching ignores ASCII case; the unrecognised
// "Sideload" falls to unknown and its label is the token itself.
const StateCase kStates[] = {
    {"device", AndroidDeviceState::Kind::device, "Connected", "Bağlı"},
    {"DEVICE", AndroidDeviceState::Kind::device, "Connected", "Bağlı"},
    {"Offline", AndroidDeviceState::Kind::offline, "Offline", "Çevrimdışı"},
    {"unauthorized", AndroidDeviceState::Kind::unauthorized, "Unauthorized (Allow USB Debugging)",
     "Yetkisiz (USB Hata Ayıklamayı Onayla)"},
    {"RECOVERY", AndroidDeviceState::Kind::recovery, "Recovery", "Kurtarma Modu"},
    {"bootloader", AndroidDeviceState::Kind::bootloader, "Bootloader", "Bootloader"},
    {"Sideload", AndroidDeviceState::Kind::unknown, "Sideload", "Sideload"},
};

}  // namespace

TEST(AndroidDeviceState, TokensLabelsAndReadiness) {
    for (const auto& c : kStates) {
        SCOPED_TRACE(c.token);
        const auto state = AndroidDeviceState::fromRawToken(c.token);
        EXPECT_EQ(state.kind(), c.kind);
        EXPECT_EQ(state.localizedLabel(QuorLanguage::en), c.en);
        EXPECT_EQ(state.localizedLabel(QuorLanguage::tr), c.tr);
        // Only the device kind is ready; offline, unauthorized, recovery, bootloader and unknown
        // states are not.
        EXPECT_EQ(state.isReady(), c.kind == AndroidDeviceState::Kind::device);
    }
    // The unknown token is kept as received, capital letter included.
    EXPECT_EQ(AndroidDeviceState::fromRawToken("Sideload").unknownToken(), "Sideload");
    // Dotted capital I must not defeat the match under any locale: only exact words count.
    EXPECT_EQ(AndroidDeviceState::fromRawToken("DEVİCE").kind(), AndroidDeviceState::Kind::unknown);
}

TEST(AndroidDeviceState, JSONFormIsAOneKeyObject) {
    // A known kind encodes as its name mapped to an empty object, while unknown keeps its token
    // under "_0".
    EXPECT_EQ(json(AndroidDeviceState(AndroidDeviceState::Kind::device)), json::parse(R"({"device":{}})"));
    EXPECT_EQ(json(AndroidDeviceState::unknown("Sideload")), json::parse(R"({"unknown":{"_0":"Sideload"}})"));
    for (const auto& c : kStates) {
        const auto state = AndroidDeviceState::fromRawToken(c.token);
        // Every state in the table, the unknown one included, must survive an encode and decode
        // unchanged.
        EXPECT_EQ(json(state).get<AndroidDeviceState>(), state) << c.token;
    }
}

TEST(AndroidDeviceState, DecodingNeedsExactlyOneKnownKey) {
    // The texts are an empty object, two known keys, only an unrecognised key, an array and a bare
    // string; each is refused with the same type_error 302.
    for (const char* text : {R"({})", R"({"device":{},"offline":{}})", R"({"sideload":{}})", R"([])", R"("device")"}) {
        SCOPED_TRACE(text);
        try {
            (void)json::parse(text).get<AndroidDeviceState>();
            ADD_FAILURE() << "decoded";
        } catch (const json::type_error& error) {
            EXPECT_EQ(error.id, 302);
            EXPECT_EQ(std::string(error.what()),
                      "[json.exception.type_error.302] Invalid number of keys found, expected one.");
        }
    }
    // An unrecognised extra key does not count.
    EXPECT_EQ(json::parse(R"({"offline":{},"extra":1})").get<AndroidDeviceState>(),
              AndroidDeviceState(AndroidDeviceState::Kind::offline));
}

TEST(AndroidTransport, RawValuesAndLabels) {
    // Raw values match exactly: "WiFi" is not "wifi" and gives nullopt.
    EXPECT_EQ(androidTransportFromRawValue("wifi"), AndroidTransport::wifi);
    EXPECT_EQ(androidTransportFromRawValue("WiFi"), std::nullopt);
    EXPECT_EQ(json(AndroidTransport::usb), "usb");
    // The Wi-Fi label is the same in Turkish as in English.
    EXPECT_EQ(localizedLabel(AndroidTransport::wifi, QuorLanguage::tr), "Wi-Fi");
    EXPECT_EQ(localizedLabel(AndroidTransport::usb, QuorLanguage::en), "USB");
    // An unknown transport string fails to decode instead of mapping to some default.
    EXPECT_THROW((void)json("bluetooth").get<AndroidTransport>(), json::exception);
}

TEST(AndroidBatteryTelemetry, ConstructorClampsButDecodingKeepsTheStoredLevel) {
    // The constructor clamps the level into 0 to 100, so 150 becomes 100 and -3 becomes 0.
    EXPECT_EQ(AndroidBatteryTelemetry(150, std::nullopt, false, false, "AC", std::nullopt).level, 100);
    EXPECT_EQ(AndroidBatteryTelemetry(-3, std::nullopt, false, false, "AC", std::nullopt).level, 0);
    // Decoding does not clamp: the stored 150 is kept, and the missing optional keys decode to
    // nullopt.
    const auto decoded = json::parse(R"({"level":150,"isCharging":true,"isFull":false,"powerSource":"USB"})")
                             .get<AndroidBatteryTelemetry>();
    EXPECT_EQ(decoded.level, 150);
    EXPECT_EQ(decoded.temperatureCelsius, std::nullopt);
    EXPECT_EQ(decoded.voltageMillivolts, std::nullopt);
}

TEST(AndroidBatteryTelemetry, FormattedTemperatureHasOneDecimal) {
    EXPECT_EQ(AndroidBatteryTelemetry(50, 28.5, false, false, "Battery", std::nullopt).formattedTemperature(),
              "28.5\u00B0C");
    EXPECT_EQ(AndroidBatteryTelemetry(50, 31.0, false, false, "Battery", std::nullopt).formattedTemperature(),
              "31.0\u00B0C");
    // The result is -4.2 for -4.25, so a trailing half is not always rounded away from zero.
    EXPECT_EQ(AndroidBatteryTelemetry(50, -4.25, false, false, "Battery", std::nullopt).formattedTemperature(),
              "-4.2\u00B0C");
    // With no temperature, there is no text at all rather than an empty string.
    EXPECT_EQ(AndroidBatteryTelemetry(50, std::nullopt, false, false, "Battery", std::nullopt).formattedTemperature(),
              std::nullopt);
}

TEST(AndroidBatteryTelemetry, JSONLeavesAbsentMembersOut) {
    const AndroidBatteryTelemetry battery(85, 28.5, true, false, "USB", 4213);
    EXPECT_EQ(json(battery), json::parse(R"({"level":85,"temperatureCelsius":28.5,"isCharging":true,"isFull":false,
                                             "powerSource":"USB","voltageMillivolts":4213})"));
    EXPECT_EQ(json(battery).get<AndroidBatteryTelemetry>(), battery);
    const AndroidBatteryTelemetry bare(10, std::nullopt, false, false, "Battery", std::nullopt);
    // Optional members that are empty are left out of the JSON entirely, not written as null.
    EXPECT_FALSE(json(bare).contains("temperatureCelsius"));
    EXPECT_FALSE(json(bare).contains("voltageMillivolts"));
}

TEST(AndroidScreenResolution, EffectiveSizeFallsBackPerAxis) {
    // Each axis uses its override when one is set and the base size otherwise: a width override of
    // 720 with no height override gives 720 by 2400.
    const AndroidScreenResolution overridden{1080, 2400, 720, std::nullopt};
    EXPECT_EQ(overridden.effectiveWidth(), 720);
    EXPECT_EQ(overridden.effectiveHeight(), 2400);
    EXPECT_EQ(overridden.displayString(), "720\u00D72400");
    // Only the height is overridden here, so the result is 1080 by 1600.
    EXPECT_EQ((AndroidScreenResolution{1080, 2400, std::nullopt, 1600}.displayString()), "1080\u00D71600");
    // The unset overrideHeight is left out of the encoding.
    EXPECT_EQ(json(overridden), json::parse(R"({"width":1080,"height":2400,"overrideWidth":720})"));
    EXPECT_EQ(json(overridden).get<AndroidScreenResolution>(), overridden);
}

TEST(AndroidDevice, DisplayNameRules) {
    struct Case {
        std::optional<std::string> manufacturer, modelName, modelToken;
        std::string expected;
    };
    // In these cases the manufacturer is trimmed and capitalised, non-ASCII letters included, and
    // put in front of the trimmed model. It is dropped when the model already begins with it in
    // any case, or when it is blank, in which case the model is kept untrimmed. An empty model
    // falls back to the token with underscores turned into spaces, and the serial is used when
    // neither gives a name.
    const Case cases[] = {
        {"samsung", "SM-S918B", std::nullopt, "Samsung SM-S918B"},
        {"Google", "google Pixel 8", std::nullopt, "google Pixel 8"},
        {" Google ", "  Pixel 8\n", std::nullopt, "Google Pixel 8"},
        {"motorola", "Moto g84 5G", std::nullopt, "Motorola Moto g84 5G"},
        {"\u00E7ubuk", "Tab", std::nullopt, "\u00C7ubuk Tab"},
        {std::nullopt, std::nullopt, "Pixel_8", "Pixel 8"},
        {"   ", " Pixel 8 ", "Pixel_8", " Pixel 8 "},
        {"Xiaomi", "", "Redmi_Note_12", "Redmi Note 12"},
        {std::nullopt, std::nullopt, std::nullopt, "R5CW30ABCDE"},
        {std::nullopt, std::nullopt, "", "R5CW30ABCDE"},
    };
    for (const auto& c : cases) {
        AndroidDevice device;
        device.serial = "R5CW30ABCDE";
        device.manufacturer = c.manufacturer;
        device.modelName = c.modelName;
        device.modelToken = c.modelToken;
        EXPECT_EQ(device.displayName(), c.expected);
        // Whatever the name becomes, the id stays the serial.
        EXPECT_EQ(device.id(), "R5CW30ABCDE");
    }
}

TEST(AndroidDevice, JSONRoundTripWithDateAndOptionalsLeftOut) {
    AndroidDevice device;
    device.serial = "192.168.1.42:5555";
    device.state = AndroidDeviceState::fromRawToken("device");
    device.transport = AndroidTransport::wifi;
    device.modelToken = "Pixel_8";
    device.battery = AndroidBatteryTelemetry(85, 28.5, true, false, "USB", 4213);
    device.resolution = AndroidScreenResolution{1080, 2400, std::nullopt, std::nullopt};
    // isodate::parse returns an optional, which is dereferenced here because the text is known to
    // parse.
    device.lastSeen = *isodate::parse("2026-12-13T09:15:42Z");
    const json encoded = device;
    // lastSeen is written back as the same UTC text; the state is a one-key object and the
    // transport its raw string.
    EXPECT_EQ(encoded["lastSeen"], "2026-12-13T09:15:42Z");
    EXPECT_EQ(encoded["state"], json::parse(R"({"device":{}})"));
    EXPECT_EQ(encoded["transport"], "wifi");
    EXPECT_FALSE(encoded.contains("manufacturer"));
    EXPECT_FALSE(encoded.contains("wifiIP"));
    EXPECT_EQ(encoded.get<AndroidDevice>(), device);

    json missingDate = encoded;
    missingDate.erase("lastSeen");
    // lastSeen is required when decoding: a missing key or text that does not parse as a date both
    // throw.
    EXPECT_THROW((void)missingDate.get<AndroidDevice>(), json::exception);
    json badDate = encoded;
    badDate["lastSeen"] = "yesterday";
    EXPECT_THROW((void)badDate.get<AndroidDevice>(), json::exception);
}

TEST(AndroidDevice, HashingFollowsEquality) {
    AndroidDevice a;
    a.serial = "A";
    AndroidDevice b = a;
    // Equal devices must hash equally, since the unordered_set below relies on it.
    EXPECT_EQ(std::hash<AndroidDevice>{}(a), std::hash<AndroidDevice>{}(b));
    b.wifiIP = "192.168.1.42";
    EXPECT_NE(a, b);
    std::unordered_set<AndroidDevice> set{a, b, a};
    // The duplicate a collapses, while b, which differs only in wifiIP, stays separate, giving two
    // entries.
    EXPECT_EQ(set.size(), 2u);
    // The token of an unknown state takes part in its hash, so different tokens hash differently.
    EXPECT_NE(std::hash<AndroidDeviceState>{}(AndroidDeviceState::unknown("x")),
              std::hash<AndroidDeviceState>{}(AndroidDeviceState::unknown("y")));
}

TEST(AndroidBinaryStatus, PresenceFlags) {
    // Each flag follows whether its path is present: an adb path is given, while scrcpy is
    // nullopt.
    const AndroidBinaryStatus status{std::filesystem::path("/usr/bin/adb"), std::nullopt};
    EXPECT_TRUE(status.hasADB());
    EXPECT_FALSE(status.hasScrcpy());
}

TEST(AndroidHardwareKey, TableOfKeys) {
    struct Row {
        const char* raw;
        int code;
        const char* symbol;
        const char* en;
        const char* tr;
    };
    const Row rows[] = {
        {"home", 3, "house.fill", "Home", "Ana Ekran"},
        {"back", 4, "chevron.backward", "Back", "Geri"},
        {"recents", 187, "square.on.square", "Recents", "Son Uygulamalar"},
        {"power", 26, "power", "Power", "Güç"},
        {"volumeUp", 24, "speaker.plus.fill", "Vol +", "Ses +"},
        {"volumeDown", 25, "speaker.minus.fill", "Vol -", "Ses -"},
        {"mediaPlayPause", 85, "playpause.fill", "Play/Pause", "Oynat/Duraklat"},
        {"mediaNext", 87, "forward.fill", "Next", "Sonraki"},
        {"mediaPrevious", 88, "backward.fill", "Prev", "Önceki"},
        {"wakeup", 224, "sun.max.fill", "Wake", "Uyandır"},
    };
    // Stops before the loop if the counts differ, so rows is never indexed past its end and
    // allCases keeps the order of the table.
    ASSERT_EQ(AndroidHardwareKey::allCases.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const AndroidHardwareKey key = AndroidHardwareKey::allCases[i];
        EXPECT_EQ(key.rawValue(), rows[i].raw);
        // A key's id is its raw value.
        EXPECT_EQ(key.id(), rows[i].raw);
        EXPECT_EQ(key.adbKeyCode(), rows[i].code);
        EXPECT_EQ(key.symbolName(), rows[i].symbol);
        EXPECT_EQ(key.localizedTitle(QuorLanguage::en), rows[i].en);
        EXPECT_EQ(key.localizedTitle(QuorLanguage::tr), rows[i].tr);
        EXPECT_EQ(AndroidHardwareKey::fromRawValue(rows[i].raw), key);
    }
    // Raw values match exactly, so "Home" with a capital letter finds no key.
    EXPECT_EQ(AndroidHardwareKey::fromRawValue("Home"), std::nullopt);
}

TEST(AndroidADBError, DescriptionsInBothLanguages) {
    struct Row {
        AndroidADBError error;
        const char* en;
        const char* tr;
    };
    const Row rows[] = {
        {AndroidADBError::binaryNotFound("adb"),
         "'adb' was not found. Install it with your package manager, for example: sudo apt install adb scrcpy",
         "'adb' bulunamadı. Paket yöneticinizle kurun, örneğin: sudo apt install adb scrcpy"},
        {AndroidADBError::commandFailed("adb devices failed"), "adb devices failed", "adb devices failed"},
        {AndroidADBError::invalidAddress("192.168.1.42"),
         "Invalid IP:Port address '192.168.1.42'. Example: 192.168.1.42:5555",
         "Geçersiz IP:Port adresi '192.168.1.42'. Örnek: 192.168.1.42:5555"},
        {AndroidADBError::wifiIPNotFound(),
         "Could not detect the device's Wi-Fi IP address. Ensure phone and PC are on the same Wi-Fi.",
         "Cihazın Wi-Fi IP adresi tespit edilemedi. Telefon ve PC'nin aynı Wi-Fi ağında olduğundan emin olun."},
        {AndroidADBError::invalidLogTag("-c"), "The log tag '-c' begins with \"-\", which adb would take as an option.",
         "'-c' günlük etiketi \"-\" ile başlıyor; adb bunu bir seçenek sanır."},
        {AndroidADBError::emptyScreenshotData(),
         "Device returned an empty screenshot. Unlock the phone screen and try again.",
         "Cihaz boş ekran görüntüsü döndürdü. Telefon kilidini açıp tekrar deneyin."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.errorDescription(QuorLanguage::en), row.en);
        EXPECT_EQ(row.error.errorDescription(QuorLanguage::tr), row.tr);
        // what() gives the English description.
        EXPECT_STREQ(row.error.what(), row.en);
    }
}

TEST(ScrcpyLaunchOptions, JSONKeysAreFieldNames) {
    ScrcpyLaunchOptions options;
    options.windowTitle = "Corvane \u00B7 Pixel 8";
    options.alwaysOnTop = true;
    options.noAudioOverride = false;
    // The JSON keys are the field names themselves, and the false override is still written.
    EXPECT_EQ(json(options),
              json::parse(R"({"windowTitle":"Corvane · Pixel 8","alwaysOnTop":true,"noAudioOverride":false})"));
    EXPECT_EQ(json(options).get<ScrcpyLaunchOptions>(), options);
}
