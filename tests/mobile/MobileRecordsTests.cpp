/*
 * Checks the mobile record models against fixed expectations: the raw values, labels and parsing
 * of the enumerations, a device's storage fraction, JSON encoding and decoding of devices,
 * messages, calls and backup snapshots, the sorting and derived fields of a message thread, the
 * iOS toolchain check and the English and Turkish error texts. Each test builds its own values, so
 * the tests share no state and may run in any order. Decoders are expected to return an empty
 * result rather than throw on malformed input, which the tests rely on by reading the result as a
 * boolean.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mobile/MobileCoreModels.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Dereferences the parse result without checking it, so it must only be given well-formed
// timestamps; every caller here passes a literal UTC string.
TimePoint at(const char* iso) { return *isodate::parse(iso); }

TEST(MobileEnumerations, RawValuesLabelsAndOrder) {
    // The order of allMobilePlatforms is fixed, with iOS first and Android second.
    ASSERT_EQ(allMobilePlatforms.size(), 2u);
    EXPECT_EQ(allMobilePlatforms[0], MobilePlatform::ios);
    EXPECT_EQ(rawValue(MobilePlatform::ios), "ios");
    EXPECT_EQ(displayName(MobilePlatform::ios), "iPhone / iPad (iOS)");
    EXPECT_EQ(shortBadge(MobilePlatform::ios), "iOS");
    EXPECT_EQ(symbolName(MobilePlatform::ios), "iphone.gen3");
    EXPECT_EQ(rawValue(MobilePlatform::android), "android");
    EXPECT_EQ(displayName(MobilePlatform::android), "Android");
    EXPECT_EQ(shortBadge(MobilePlatform::android), "Android");
    EXPECT_EQ(symbolName(MobilePlatform::android), "smartphone");

    // Each connection kind is paired with its raw value and badge; the loop also checks that
    // parsing the raw value gives back the same kind.
    const std::pair<MobileConnectionKind, std::pair<const char*, const char*>> kinds[] = {
        {MobileConnectionKind::usb, {"usb", "USB"}},
        {MobileConnectionKind::wifi, {"wifi", "Wi-Fi"}},
        {MobileConnectionKind::localBackup, {"localBackup", "Backup"}}};
    for (const auto& [kind, texts] : kinds) {
        EXPECT_EQ(rawValue(kind), texts.first);
        EXPECT_EQ(badge(kind), texts.second);
        EXPECT_EQ(mobileConnectionKindFromRawValue(texts.first), kind);
    }

    ASSERT_EQ(allMobileMessageSources.size(), 3u);
    EXPECT_EQ(rawValue(allMobileMessageSources[0]), "iMessage / SMS");
    EXPECT_EQ(rawValue(allMobileMessageSources[1]), "WhatsApp");
    EXPECT_EQ(rawValue(allMobileMessageSources[2]), "Android SMS");
    // Every source and every platform must parse back from its own raw value.
    for (const auto source : allMobileMessageSources) EXPECT_EQ(mobileMessageSourceFromRawValue(rawValue(source)), source);
    for (const auto platform : allMobilePlatforms) EXPECT_EQ(mobilePlatformFromRawValue(rawValue(platform)), platform);

    // Parsing is exact: empty text, another letter case ("IOS", "whatsapp"), a trailing space, or
    // a display name such as "Android" instead of the raw value all yield nothing from each of the
    // three parsers.
    for (const char* wrong : {"", "IOS", "Android", "usb ", "whatsapp"}) {
        EXPECT_FALSE(mobilePlatformFromRawValue(wrong)) << wrong;
        EXPECT_FALSE(mobileConnectionKindFromRawValue(wrong)) << wrong;
        EXPECT_FALSE(mobileMessageSourceFromRawValue(wrong)) << wrong;
    }
}

// A device with only the required fields; every optional stays empty and isAuthorized is false, as
// the encoded JSON in the next test shows.
UnifiedMobileDevice bareDevice() {
    return UnifiedMobileDevice("android-R5CT", MobilePlatform::android, MobileConnectionKind::usb, "Galaxy S23",
                               "SM-S911B", "Android 14", "R5CT");
}

TEST(UnifiedMobileDevice, StorageUsedFraction) {
    struct Case {
        std::optional<std::int64_t> total, used;
        double fraction;
    };
    // The expected fractions give the rule: a missing, zero or negative total, or a missing or
    // negative used count, gives 0; used beyond total is clamped, so 150 of 100 gives 1; 50 of 200
    // gives 0.25; two INT64_MAX values must give exactly 1.
    const Case cases[] = {{0, 10, 0.0},          {100, 150, 1.0},         {std::nullopt, 10, 0.0}, {100, std::nullopt, 0.0},
                          {-5, 3, 0.0},          {200, 50, 0.25},         {100, -20, 0.0},
                          {INT64_MAX, INT64_MAX, 1.0}};
    for (const auto& c : cases) {
        auto device = bareDevice();
        device.storageTotalBytes = c.total;
        device.storageUsedBytes = c.used;
        EXPECT_DOUBLE_EQ(device.storageUsedFraction(), c.fraction);
    }
}

// Absent optionals are left out of the object rather than written as null, so the encoding equals
// a literal holding only the eight required keys.
TEST(UnifiedMobileDevice, EncodesWithoutAbsentOptionals) {
    const json encoded = bareDevice().toJSON();
    for (const char* key : {"batteryPercent", "batteryCycleCount", "batteryTemperatureC", "storageTotalBytes",
                            "storageUsedBytes", "backupPath"})
        EXPECT_FALSE(encoded.contains(key)) << key;
    EXPECT_EQ(encoded, json::parse(R"({"id":"android-R5CT","platform":"android","connection":"usb",
        "displayName":"Galaxy S23","modelName":"SM-S911B","osVersion":"Android 14","serialOrUDID":"R5CT",
        "isAuthorized":false})"));
    EXPECT_EQ(UnifiedMobileDevice::fromJSON(encoded), bareDevice());
}

TEST(UnifiedMobileDevice, RoundTripsEveryField) {
    // Non-ASCII names and paths, a fractional temperature and byte counts past 32 bits (256 << 30
    // is 274877906944) exercise every field of the device.
    const UnifiedMobileDevice device("ios-00008110-XYZ", MobilePlatform::ios, MobileConnectionKind::localBackup,
                                     "Ayşe'nin iPhone'u", "iPhone15,2", "iOS 17.5", "00008110-XYZ", 87, 412, 29.1,
                                     std::int64_t{256} << 30, std::int64_t{100} << 30, true, "/media/yedek/ıİ");
    const json encoded = device.toJSON();
    EXPECT_EQ(encoded["batteryTemperatureC"], 29.1);
    EXPECT_EQ(encoded["storageTotalBytes"], std::int64_t{256} << 30);
    EXPECT_EQ(encoded["connection"], "localBackup");
    EXPECT_EQ(UnifiedMobileDevice::fromJSON(encoded), device);
    // The second decode goes through dump and parse, so the values must survive the text form as
    // well as the in-memory object.
    EXPECT_EQ(UnifiedMobileDevice::fromJSON(json::parse(encoded.dump())), device);
}

TEST(UnifiedMobileDevice, DecodingRejectsWrongShapesWithoutThrowing) {
    const json good = bareDevice().toJSON();
    // Each pair puts a wrong type or an out-of-range value into one key of a valid encoding: an
    // unknown platform, a number for the connection, null for the required id, a string or 1e20
    // for the battery, text for the temperature, a string for the boolean and a number for the
    // path.
    const std::pair<const char*, json> spoilers[] = {
        {"platform", "windows"},       {"connection", 3},         {"id", nullptr},
        {"batteryPercent", "85"},      {"batteryPercent", 1e20}, {"batteryTemperatureC", "warm"},
        {"isAuthorized", "yes"},       {"backupPath", 5}};
    for (const auto& [key, value] : spoilers) {
        json spoiled = good;
        spoiled[key] = value;
        EXPECT_FALSE(UnifiedMobileDevice::fromJSON(spoiled)) << key << " " << value.dump();
    }
    // A JSON array instead of an object also decodes to nothing.
    EXPECT_FALSE(UnifiedMobileDevice::fromJSON(json::array()));
    // Explicit nulls on optional keys are accepted and read as absent, so this object decodes to
    // the same device as one without those keys.
    json withNulls = good;
    withNulls["batteryPercent"] = nullptr;
    withNulls["batteryTemperatureC"] = nullptr;
    EXPECT_EQ(UnifiedMobileDevice::fromJSON(withNulls), bareDevice());
}

// Builds an incoming Android SMS from one fixed number with the given id, time and body; both
// boolean flags stay false.
MobileMessageItem message(const char* id, const char* iso, const char* body) {
    return MobileMessageItem(id, MobileMessageSource::androidSMS, "+905551112233", "+905551112233", false, body,
                             at(iso), false);
}

// Messages are given out of order and must be sorted by timestamp; "a" and "b" share a time and
// must keep their input order, so the sort has to be stable. Count, preview and last timestamp
// then come from the sorted list, the preview from its latest message.
TEST(MobileMessageThread, SortsStablyAndDerivesCountPreviewAndLastTime) {
    const MobileMessageThread thread("android-sms-+905551112233", MobileMessageSource::androidSMS, "+905551112233",
                                     {message("c", "2026-12-11T18:31:00Z", "third"),
                                      message("a", "2026-12-11T18:30:00Z", "first"),
                                      message("b", "2026-12-11T18:30:00Z", "second, same time")});
    ASSERT_EQ(thread.messageCount, 3);
    EXPECT_EQ(thread.messages[0].id, "a");
    EXPECT_EQ(thread.messages[1].id, "b");
    EXPECT_EQ(thread.messages[2].id, "c");
    EXPECT_EQ(thread.lastTimestamp, at("2026-12-11T18:31:00Z"));
    EXPECT_EQ(thread.previewText, "third");
}

// With no messages the last timestamp is TimePoint::min(), which the second check shows lies more
// than two hundred years before 1970, and the preview is empty.
TEST(MobileMessageThread, EmptyThreadHasDistantPastAndNoPreview) {
    const MobileMessageThread thread("ios-sms-1", MobileMessageSource::iMessageSMS, "Ada", {});
    EXPECT_EQ(thread.messageCount, 0);
    EXPECT_EQ(thread.previewText, "");
    EXPECT_EQ(thread.lastTimestamp, TimePoint::min());
    EXPECT_LT(thread.lastTimestamp, at("1970-01-01T00:00:00Z") - std::chrono::hours(24 * 365 * 200));
}

// Each record type must decode back to an equal value; timestamps are written as ISO strings
// ending in Z, and the message source is written as its raw value.
TEST(MobileRecords, MessageCallAndSnapshotJSONRoundTrip) {
    // The body holds a newline, inner quotes and Turkish letters, which must survive the JSON
    // round trip unchanged.
    const auto item = MobileMessageItem("ios-wa-77", MobileMessageSource::whatsApp, "905551112233@s.whatsapp.net",
                                        "Me", true, "Merhaba,\nnasılsın? \"İyi\"", at("2026-12-13T09:15:42Z"), false);
    const json itemJSON = item.toJSON();
    EXPECT_EQ(itemJSON["source"], "WhatsApp");
    EXPECT_EQ(itemJSON["timestamp"], "2026-12-13T09:15:42Z");
    EXPECT_EQ(MobileMessageItem::fromJSON(itemJSON), item);

    const MobileCallRecord call("android-call-9", "+905551112233", "Missed", 0, at("2026-12-13T09:15:42Z"));
    EXPECT_EQ(call.toJSON(), json::parse(R"({"id":"android-call-9","contactOrNumber":"+905551112233",
        "direction":"Missed","durationSeconds":0,"timestamp":"2026-12-13T09:15:42Z"})"));
    EXPECT_EQ(MobileCallRecord::fromJSON(call.toJSON()), call);

    const MobileBackupSnapshot snapshot("/media/ssd/Android-Pixel-2026-12-11T18-30", MobilePlatform::android, "Pixel",
                                        "emulator-5554", "Android", "/media/ssd/Android-Pixel-2026-12-11T18-30",
                                        at("2026-12-11T18:30:05Z"), 123456789012, false, "Tirsel Android Snapshot");
    const json snapshotJSON = snapshot.toJSON();
    // The snapshot encodes exactly ten keys, matching the ten constructor arguments.
    EXPECT_EQ(snapshotJSON.size(), 10u);
    EXPECT_EQ(snapshotJSON["createdAt"], "2026-12-11T18:30:05Z");
    EXPECT_EQ(MobileBackupSnapshot::fromJSON(snapshotJSON), snapshot);

    // An unparsable date, a removed required key and an unknown source each make their decoder
    // fail.
    json broken = snapshotJSON;
    broken["createdAt"] = "yesterday";
    EXPECT_FALSE(MobileBackupSnapshot::fromJSON(broken));
    json brokenCall = call.toJSON();
    brokenCall.erase("direction");
    EXPECT_FALSE(MobileCallRecord::fromJSON(brokenCall));
    json brokenItem = itemJSON;
    brokenItem["source"] = "Telegram";
    EXPECT_FALSE(MobileMessageItem::fromJSON(brokenItem));
}

// A file entry's id is its path and an app's id is its package name; app equality also compares
// the optional APK path, so an app without one is unequal.
TEST(MobileRecords, IdentitiesFollowTheirInitialisers) {
    const MobileFileEntry entry("DCIM", "/sdcard/DCIM", true, 4096, "2026-12-11 18:30");
    EXPECT_EQ(entry.id, "/sdcard/DCIM");
    const MobileAppPackage app("com.example.notes", "Notes", "/data/app/base.apk", MobilePlatform::android);
    EXPECT_EQ(app.id, "com.example.notes");
    EXPECT_EQ(app, MobileAppPackage("com.example.notes", "Notes", "/data/app/base.apk", MobilePlatform::android));
    EXPECT_NE(app, MobileAppPackage("com.example.notes", "Notes", std::nullopt, MobilePlatform::android));
}

// The full iOS toolchain needs idevice_id, ideviceinfo and idevicebackup2; ideviceinstaller cannot
// stand in for the missing backup tool.
TEST(MobileToolchainStatus, FullIOSToolchainNeedsIdInfoAndBackup) {
    MobileToolchainStatus status;
    status.ideviceIdPath = "/usr/bin/idevice_id";
    status.ideviceInfoPath = "/usr/bin/ideviceinfo";
    status.ideviceBackup2Path = "/usr/bin/idevicebackup2";
    EXPECT_TRUE(status.hasFulliOSToolchain());
    status.ideviceBackup2Path.reset();
    status.ideviceInstallerPath = "/usr/bin/ideviceinstaller";
    EXPECT_FALSE(status.hasFulliOSToolchain());
}

TEST(MobileCoreError, DescriptionsInEnglishAndTurkish) {
    struct Row {
        MobileCoreError error;
        const char* en;
        const char* tr;
    };
    // toolMissing puts the tool name before a localised "not found" and uses its hint for both
    // languages unless a separate Turkish hint is given; commandFailed with one text uses it in
    // both languages, exportFailed localises only its prefix, and databaseMissing and
    // backupEncrypted have fixed localised wording.
    const Row rows[] = {
        {MobileCoreError::toolMissing("adb", "Install via Homebrew: brew install android-platform-tools"),
         "adb not found. Install via Homebrew: brew install android-platform-tools",
         "adb bulunamadı. Install via Homebrew: brew install android-platform-tools"},
        {MobileCoreError::toolMissing("adb", "Install it with your package manager, for example: sudo apt install adb",
                                      "Paket yöneticinizle kurun, örneğin: sudo apt install adb"),
         "adb not found. Install it with your package manager, for example: sudo apt install adb",
         "adb bulunamadı. Paket yöneticinizle kurun, örneğin: sudo apt install adb"},
        {MobileCoreError::commandFailed("error: device 'X' not found"), "error: device 'X' not found",
         "error: device 'X' not found"},
        {MobileCoreError::commandFailed("APK path unavailable for a.b.", "a.b için APK yolu bilinmiyor."),
         "APK path unavailable for a.b.", "a.b için APK yolu bilinmiyor."},
        {MobileCoreError::databaseMissing("sms.db"), "Database 'sms.db' was not found inside this backup.",
         "'sms.db' veritabanı bu yedeğin içinde bulunamadı."},
        {MobileCoreError::exportFailed("disk full"), "Export failed: disk full", "Dışa aktarma başarısız: disk full"},
        {MobileCoreError::backupEncrypted(),
         "This iOS backup is encrypted. Create an unencrypted backup or decrypt it before reading SQLite message "
         "databases.",
         "Bu iOS yedeği şifreli. SQLite mesaj veritabanlarını okumadan önce şifresiz bir yedek oluşturun veya "
         "yedeğin şifresini çözün."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.errorDescription(QuorLanguage::en), row.en);
        EXPECT_EQ(row.error.errorDescription(QuorLanguage::tr), row.tr);
    }
    // Errors compare by kind and payload, so the same text under two kinds is unequal; the payload
    // of toolMissing is the tool name, not the hint.
    EXPECT_EQ(MobileCoreError::commandFailed("x"), MobileCoreError::commandFailed("x"));
    EXPECT_FALSE(MobileCoreError::commandFailed("x") == MobileCoreError::exportFailed("x"));
    EXPECT_EQ(MobileCoreError::toolMissing("adb", "h").kind(), MobileCoreError::Kind::toolMissing);
    EXPECT_EQ(MobileCoreError::toolMissing("adb", "h").payload(), "adb");
}

}  // namespace
}  // namespace corvane
