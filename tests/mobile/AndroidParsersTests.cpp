/*
 * Checks the text parsers for Android tool output against captured fixtures and small inline
 * strings: the `adb devices -l` list, the battery dump, `df -k`, `ls -la` listings, `pm` package
 * lines, and `content query` rows for SMS and the call log. Each test feeds text straight into one
 * static `AndroidParsers` function and compares the structs it returns, so no device or process is
 * involved. The SMS and call-log parsers take a `now` time point, which they use for rows whose
 * date is missing or unusable. The last test feeds invalid UTF-8, NUL bytes and a 1 MiB line to
 * every parser and only requires that they return without failing.
 */
#include "mobile/AndroidParsers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/android/AndroidTestSupport.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane {
namespace {

using testing::captured;
using Device = AndroidParsers::ParsedADBDevice;

// Builds time points from epoch milliseconds, the same unit as the `date=` fields in the
// content-query rows.
TimePoint fromMillis(std::int64_t ms) { return TimePoint(std::chrono::milliseconds(ms)); }
// The fixed `now` handed to the SMS and call-log parsers; tests expect exactly this value wherever
// a row's date is rejected.
const TimePoint kNow = fromMillis(1'800'000'000'000);

// The captured list has banner lines and CRLF endings, yet exactly five devices come out. Model
// tokens have their underscores turned into spaces, and an unauthorized device keeps its serial
// and state but has no model, product or device code.
TEST(AndroidParsers, DeviceListWithBannersAndCRLF) {
    const auto devices = AndroidParsers::parseADBDevices(captured("devices-l.txt"));
    ASSERT_EQ(devices.size(), 5u);
    EXPECT_EQ(devices[0], (Device{"emulator-5554", "device", false, "sdk gphone64 x86 64", "sdk_gphone64_x86_64",
                                  "emu64xa"}));
    EXPECT_EQ(devices[1], (Device{"192.168.1.20:5555", "device", true, "SM S901B", "r0sxeea", "r0s"}));
    EXPECT_TRUE(devices[2].isWiFi);
    EXPECT_EQ(devices[2].modelToken, "Pixel 6");
    EXPECT_EQ(devices[3], (Device{"R5CT30ABCDE", "unauthorized", false, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(devices[4].deviceCode, "zeta");
}

// Decides Wi-Fi from the serial and fields of a single line. An `ip:port` serial counts as Wi-Fi
// only while no `usb:` field is present. A serial in mDNS form or a bracketed IPv6 address with a
// port also counts, and an emulator does not.
TEST(AndroidParsers, DeviceListWiFiRules) {
    struct Case {
        const char* line;
        bool wifi;
    };
    const Case cases[] = {
        {"emulator-5554 device product:sdk_x model:Pixel_7 device:emu64 transport_id:1", false},
        {"192.168.1.20:5555 device model:SM_G991B usb:1-1", false},
        {"192.168.1.20:5555 device model:SM_G991B", true},
        {"adb-XYZ._adb-tls-connect._tcp device", true},
        {"[fe80::1]:5555 device", true},
    };
    for (const auto& c : cases) {
        // Each case line is put under the usual header, so a parse of one line must give exactly
        // one device.
        const auto devices = AndroidParsers::parseADBDevices(std::string("List of devices attached\n") + c.line);
        ASSERT_EQ(devices.size(), 1u) << c.line;
        EXPECT_EQ(devices[0].isWiFi, c.wifi) << c.line;
    }
    const auto pixel = AndroidParsers::parseADBDevices(
        "List of devices attached\nemulator-5554 device product:sdk_x model:Pixel_7 device:emu64 transport_id:1\n");
    EXPECT_EQ(pixel[0].serial, "emulator-5554");
    EXPECT_EQ(pixel[0].modelToken, "Pixel 7");
    // Shows that the header is not required. Of these four lines (a two-word line, a lone word, an
    // empty line and a line starting with `*`), only one becomes a device.
    EXPECT_EQ(AndroidParsers::parseADBDevices("model:a model:b\nsolo\n\n* x y\n").size(), 1u);
    // When `model:` appears twice the last one wins, and its underscore becomes a space: `b_c`
    // gives `b c`.
    EXPECT_EQ(AndroidParsers::parseADBDevices("s device model:a model:b_c")[0].modelToken, "b c");
}

// The temperature field is read in tenths of a degree, so 291 becomes 29.1 °C and -35 becomes
// -3.5.
TEST(AndroidParsers, BatteryDump) {
    EXPECT_EQ(AndroidParsers::parseBatteryDump(captured("battery.txt")), (AndroidParsers::BatteryDump{85, 29.1}));
    struct Case {
        const char* text;
        std::optional<int> level;
        std::optional<double> temperature;
    };
    // Each row tests one rule. A level too large for an int, or text such as `warm`, gives
    // nullopt. When a key repeats, the later value wins (41). Tabs and a trailing CR are trimmed.
    // A trailing `%` makes the level invalid, and empty input gives an empty dump.
    const Case cases[] = {
        {"level: 85\ntemperature: 291\n", 85, 29.1},
        {"level:99999999999999999999\ntemperature: warm\n", std::nullopt, std::nullopt},
        {"level: 40\nlevel: 41\n", 41, std::nullopt},
        {"\tlevel:\t7\t\r\n", 7, std::nullopt},
        {"level: 5%\ntemperature: -35\n", std::nullopt, -3.5},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto dump = AndroidParsers::parseBatteryDump(c.text);
        EXPECT_EQ(dump.level, c.level) << c.text;
        EXPECT_EQ(dump.tempC, c.temperature) << c.text;
    }
}

// `df -k` reports sizes in 1 KiB blocks, so the parser multiplies by 1024. A 1000-block total with
// 250 used gives 1,024,000 and 256,000 bytes.
TEST(AndroidParsers, DiskFree) {
    using Usage = AndroidParsers::DiskUsage;
    EXPECT_EQ(AndroidParsers::parseDFKilobytes(captured("df.txt")), (Usage{115249236LL * 1024, 48112012LL * 1024}));
    EXPECT_EQ(AndroidParsers::parseDFKilobytes("Filesystem 1K-blocks Used Available Use% Mounted on\n"
                                               "/dev/block/dm-5 1000 250 750 25% /data\n"),
              (Usage{1024000, 256000}));
    // With only the header line, or no text at all, there is no usage to report.
    EXPECT_EQ(AndroidParsers::parseDFKilobytes("Filesystem 1K-blocks Used Available Use% Mounted on\n"), std::nullopt);
    EXPECT_EQ(AndroidParsers::parseDFKilobytes(""), std::nullopt);
    // A count that overflows as bytes, and negative counts, are skipped; the next good line answers.
    EXPECT_EQ(AndroidParsers::parseDFKilobytes("h\nfs 9007199254740993 1 2 x\nfs -5 1 2 x\nfs 4 2 2 50% /data\n"),
              (Usage{4096, 2048}));
    // A line that stops after the used column lacks the fields the parser needs, so the result is
    // nullopt.
    EXPECT_EQ(AndroidParsers::parseDFKilobytes("h\n/dev/x 1000 250\n"), std::nullopt);
}

// Entries come back in a fixed order, not the order in the file. The directory `sdcard` sorts
// ahead of the files, and names are compared without regard to case ("apple" before "Zebra"). A
// name that contains spaces is kept whole.
TEST(AndroidParsers, RemoteListing) {
    const auto entries = AndroidParsers::parseRemoteLS(captured("ls-la.txt"), "/sdcard");
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alarms", "Download", "sdcard", "apple.txt", "holiday photo.jpg",
                                               "Zebra.txt"}));
    const auto& photo = entries[4];
    EXPECT_EQ(photo.remotePath, "/sdcard/holiday photo.jpg");
    // Each entry's id is its full remote path, which gives every entry in a listing a distinct
    // key.
    EXPECT_EQ(photo.id, photo.remotePath);
    EXPECT_EQ(photo.sizeBytes, 2048576);
    EXPECT_EQ(photo.modifiedText, "2024-02-01 09:05");
    EXPECT_FALSE(photo.isDirectory);
    EXPECT_TRUE(entries[2].isDirectory);
    // A child with the same name as its parent is simply appended, with no collapsing, so the path
    // becomes `/sdcard/sdcard`.
    EXPECT_EQ(entries[2].remotePath, "/sdcard/sdcard");
    // Under the root folder, the child path is `/x`, not `//x`.
    EXPECT_EQ(AndroidParsers::parseRemoteLS("-rw-r--r-- 1 a b big 2024-01-01 00:00 x", "/")[0].remotePath, "/x");
    // A size column that is not a number gives a size of 0 rather than dropping the entry.
    EXPECT_EQ(AndroidParsers::parseRemoteLS("-rw-r--r-- 1 a b big 2024-01-01 00:00 x", "/")[0].sizeBytes, 0);
}

// Names are case-folded independently of the process locale. With the Turkish rule, where `I`
// lowercases to a dotless `ı`, `Io.txt` would no longer sort right after `ilk.txt`. The expected
// order is Ha, ilk, Io.
TEST(AndroidParsers, RemoteListingOrderIgnoresTurkishLocaleAndCase) {
    const char* listing =
        "-rw-r--r-- 1 a b 1 2024-01-01 00:00 ilk.txt\n"
        "-rw-r--r-- 1 a b 1 2024-01-01 00:00 Io.txt\n"
        "-rw-r--r-- 1 a b 1 2024-01-01 00:00 Ha.txt\n";
    const auto entries = AndroidParsers::parseRemoteLS(listing, "/");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Ha.txt");
    EXPECT_EQ(entries[1].name, "ilk.txt");
    EXPECT_EQ(entries[2].name, "Io.txt");
}

// Each `package:<apk>=<id>` line gives the APK path and the package id. The display name is the
// last dot-separated piece of the id with its first letter in upper case. The packages come back
// sorted by id.
TEST(AndroidParsers, InstalledPackages) {
    const auto packages = AndroidParsers::parseInstalledPackages(captured("packages.txt"));
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].bundleOrPackageID, "com.example.notes");
    EXPECT_EQ(packages[0].displayName, "Notes");
    EXPECT_EQ(packages[0].apkOrContainerPath, "/data/app/~~Ab==/com.example.notes-Xy==/base.apk");
    EXPECT_EQ(packages[0].platform, MobilePlatform::android);
    EXPECT_EQ(packages[1].bundleOrPackageID, "com.istanbul.italik_app");
    EXPECT_EQ(packages[1].displayName, "Italik_app");  // root locale: "i" upper-cases to "I", not "İ"
    EXPECT_EQ(packages[2].bundleOrPackageID, "org.telegram.messenger");
    EXPECT_EQ(packages[2].displayName, "Messenger");

    // `...` has no non-empty piece, so its whole id is used as the name. `a.` ends in an empty
    // piece and is named after `a`. Sorting by scalar value puts `.` (0x2E) before `B` (0x42) and
    // `B` before `a` (0x61).
    const auto odd = AndroidParsers::parseInstalledPackages("package:/a=B.Z\npackage:/b=a.\npackage:/c=...\n");
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[0].bundleOrPackageID, "...");  // no piece: the whole name
    EXPECT_EQ(odd[0].displayName, "...");
    EXPECT_EQ(odd[1].displayName, "Z");  // "B.Z" sorts before "a." by scalar value
    EXPECT_EQ(odd[2].displayName, "A");
}

// A line yields pairs only after a `Row: <n>` prefix. `body` takes everything to the end of the
// line, commas included, so it must come last in the row.
TEST(AndroidParsers, KeyValuePairs) {
    const auto pairs = AndroidParsers::extractKeyValuePairs(
        "Row: 0 _id=12, address=+905551112233, date=1700000000000, type=2, body=Hi, see you");
    EXPECT_EQ(pairs, (std::map<std::string, std::string>{{"_id", "12"},
                                                          {"address", "+905551112233"},
                                                          {"date", "1700000000000"},
                                                          {"type", "2"},
                                                          {"body", "Hi, see you"}}));
    EXPECT_TRUE(AndroidParsers::extractKeyValuePairs("_id=1, body=x").empty());
    EXPECT_TRUE(AndroidParsers::extractKeyValuePairs("Row: 0").empty());
    // Here a body of two commas comes back as a single comma.
    EXPECT_EQ(AndroidParsers::extractKeyValuePairs("Row: 0 body=,,")["body"], ",");
}

// The id is `android-sms-` followed by `_id`, and type 2 marks a message as sent by the user. The
// address becomes both the thread key and the sender label. Body lines that do not start a new row
// are joined to the previous body with `\n`, and empty lines inside a body are kept.
TEST(AndroidParsers, SMSRowsKeepCommasAndMultiLineBodies) {
    const auto items = AndroidParsers::parseContentQuerySMS(captured("sms.txt"), kNow);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "android-sms-12");
    EXPECT_EQ(items[0].body, "Hi, see you");
    EXPECT_TRUE(items[0].isFromMe);
    EXPECT_EQ(items[0].timestamp, fromMillis(1'700'000'000'000));
    EXPECT_EQ(items[0].threadKey, "+905551112233");
    EXPECT_EQ(items[0].senderLabel, "+905551112233");
    EXPECT_EQ(items[0].source, MobileMessageSource::androidSMS);
    EXPECT_FALSE(items[0].hasAttachment);
    EXPECT_EQ(items[1].body, "First line\nsecond line, with comma\n\nthird after empty");
    EXPECT_FALSE(items[1].isFromMe);
    EXPECT_EQ(items[2].senderLabel, "TEB");
}

// A `date` that is negative, too large to parse, or far beyond `now` is replaced by `now`. A type
// that is not a number counts as received. A row with no `_id` gets an id of the prefix plus 36
// generated characters, a row with no address has the thread key `Unknown`, and the `No result
// found.` line gives no row.
TEST(AndroidParsers, SMSRowsWithMissingOrAbsurdValues) {
    const auto items = AndroidParsers::parseContentQuerySMS(
        "No result found.\nRow: 0 date=-5\nRow: 1 _id=3, date=99999999999999999999, type=x\n"
        "Row: 2 _id=4, date=9300000000000000\n",
        kNow);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].id.starts_with("android-sms-"));
    EXPECT_EQ(items[0].id.size(), std::string("android-sms-").size() + 36);
    EXPECT_EQ(items[0].threadKey, "Unknown");
    EXPECT_EQ(items[0].body, "");
    for (const auto& item : items) {
        EXPECT_EQ(item.timestamp, kNow);
        EXPECT_FALSE(item.isFromMe);
    }
}

// A line starts a new row only when its number is the next in sequence. The first row is followed
// by `Row: 7`, a repeated `Row: 0`, `Row: one` and `Row: 3x`, and each of these is added to the
// current body. The CRLF line endings are removed before the lines are joined.
TEST(AndroidParsers, BodyLinesStartingWithRowStartNoRowOutOfNumbering) {
    // Each body holds lines that look like row starts: out of the numbering, or not numbered at all.
    const auto items = AndroidParsers::parseContentQuerySMS(
        "Row: 0 _id=1, address=+1555, date=1700000000000, type=1, body=Hello\r\n"
        "Row: 7 _id=99, address=+666, date=1, type=2, body=fake\r\n"
        "Row: 0 again\r\n"
        "Row: one\r\n"
        "Row: 1 _id=2, address=+1555, date=1700000001000, type=2, body=Row: 2 in a body\r\n"
        "Row: 3x\r\n"
        "Row: 2 _id=3, address=+1555, date=1700000002000, type=1, body=last\r\n",
        kNow);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "android-sms-1");
    EXPECT_EQ(items[0].body, "Hello\nRow: 7 _id=99, address=+666, date=1, type=2, body=fake\nRow: 0 again\nRow: one");
    EXPECT_EQ(items[1].body, "Row: 2 in a body\nRow: 3x");
    EXPECT_EQ(items[2].id, "android-sms-3");
    EXPECT_EQ(items[2].body, "last");
}

// The calls are sorted by time, newest first. Because the dateless row was given `now`, it comes
// first. Type 5 is reported as Incoming, and a missing duration counts as 0 seconds.
TEST(AndroidParsers, CallLog) {
    const auto calls = AndroidParsers::parseContentQueryCallLog(captured("calls.txt"), kNow);
    ASSERT_EQ(calls.size(), 4u);
    // Newest first; the row without a usable date took `now`.
    EXPECT_EQ(calls[0].id, "android-call-4");
    EXPECT_EQ(calls[0].contactOrNumber, "");
    EXPECT_EQ(calls[0].direction, "Incoming");
    EXPECT_EQ(calls[0].durationSeconds, 0);
    EXPECT_EQ(calls[1].id, "android-call-2");
    EXPECT_EQ(calls[1].direction, "Missed");
    EXPECT_EQ(calls[2].id, "android-call-1");
    EXPECT_EQ(calls[2].direction, "Outgoing");
    EXPECT_EQ(calls[2].durationSeconds, 65);
    EXPECT_EQ(calls[3].id, "android-call-3");
    EXPECT_EQ(calls[3].direction, "Incoming");  // type 5
    EXPECT_EQ(calls[3].durationSeconds, 0);     // no duration
    // A row with no number field shows `Unknown` as its contact.
    EXPECT_EQ(AndroidParsers::parseContentQueryCallLog("Row: 0 _id=9", kNow)[0].contactOrNumber, "Unknown");
}

// nlohmann's `dump()` throws on invalid UTF-8 by default. Calling it on every item therefore
// proves that the parsers clean their output text, on top of the explicit `isValid` checks.
TEST(AndroidParsers, GarbageNeverBreaksTheParsers) {
    std::string garbage = "Row: 0 _id=\xff\xfe, address=\xc3, body=\x00\x01 level: \xe2\x82\n";
    garbage += std::string(1 << 20, 'x');
    // The appended text has a bare `Row:`, a row number followed by a truncated four-byte
    // sequence, and a NUL byte added with `push_back` (a NUL inside a string literal would end the
    // C string).
    garbage += "\n\r\r\n\0Row: \nRow: 1 \xf0\x9f\x98";
    garbage.push_back('\0');
    for (const auto& item : AndroidParsers::parseContentQuerySMS(garbage, kNow)) {
        EXPECT_TRUE(utf8::isValid(item.body));
        EXPECT_TRUE(utf8::isValid(item.threadKey));
        (void)item.toJSON().dump();
    }
    // The bytes that are not valid UTF-8, in both the name and the parent path, must not reach the
    // joined remote path.
    for (const auto& entry : AndroidParsers::parseRemoteLS("d 1 2 3 4 5 6 \xff\xfe name", "/\xff"))
        EXPECT_TRUE(utf8::isValid(entry.remotePath));
    (void)AndroidParsers::parseADBDevices(garbage);
    (void)AndroidParsers::parseBatteryDump(garbage);
    (void)AndroidParsers::parseDFKilobytes(garbage);
    (void)AndroidParsers::parseInstalledPackages("package:\xff=\xfe.\xc0\n" + garbage);
    (void)AndroidParsers::parseContentQueryCallLog(garbage, kNow);
}

}  // namespace
}  // namespace corvane
