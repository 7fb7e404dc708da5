/*
 * These tests check the JSON form of nine link records. The typed tests draw a fully populated
 * value and its expected member names from Sample, then check the members written, the round trip
 * through linkjson::serialize and decode, required and optional members, wrong types, unknown
 * members and non-object input. The RecordJSONForm tests then pin the formats of UUIDs, dates,
 * enumerations, optionals, integer bounds, booleans and nested configs. The LinkJSONText tests
 * cover invalid text, all-or-nothing lists, sorted output and the replacement of bad UTF-8.
 */
#include "core/models/LinkModelsJson.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/CompanionPeer.hpp"
#include "core/models/DisplayTargetInfo.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/models/LinkSharedFileItem.hpp"
#include "core/models/MirroredNotification.hpp"
#include "core/models/PairedDeviceRecord.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Dereferences the parse result, so it is only used with literals that parse.
TimePoint at(const char* iso) { return *isodate::parse(iso); }
// Parsed from lowercase text. UUIDsAreUpperCaseAndReadInEitherCase then expects toJSON to write it
// in upper case.
const Uuid sampleId = *Uuid::parse("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

// One sample of each record with every optional present, and its member names.
template <class T>
struct Sample;

// Each specialisation pairs a value with every optional member set and the exact top-level member
// names toJSON must write. Nested members, such as displayConfig's fields, are not listed.
template <>
struct Sample<LinkSettings> {
    static LinkSettings value() {
        // The non-ASCII download path shows that text outside ASCII survives the round trip
        // unchanged.
        return LinkSettings(8080, false, true, "012345", "0123456789abcdef01234567", true, "/home/ayşe/İndirilenler",
                            ScrcpyPreset::lowLatencyWifi, WirelessDisplayConfig(2u, 60, 0.5, 1920, false), false, true,
                            true);
    }
    static std::set<std::string> members() {
        return {"serverPort",        "autoStartServer", "requireAuthentication", "pairingPIN",
                "sessionToken",      "autoSyncClipboard", "downloadDirectory",   "defaultScrcpyPreset",
                "displayConfig",     "notificationsEnabled", "hideDockIcon",     "startInMenuBarOnly"};
    }
};

template <>
struct Sample<WirelessDisplayConfig> {
    // selectedDisplayID is the largest 32-bit unsigned value, which shows the top of that range is
    // written and read back.
    static WirelessDisplayConfig value() { return WirelessDisplayConfig(4294967295u, 15, 0.9, 800, true); }
    static std::set<std::string> members() {
        return {"selectedDisplayID", "targetFPS", "jpegQuality", "maxWidth", "showCursor"};
    }
};

template <>
struct Sample<DisplayTargetInfo> {
    static DisplayTargetInfo value() { return DisplayTargetInfo{69733632, 2560, 1440, "DELL U2720Q", false}; }
    static std::set<std::string> members() { return {"id", "width", "height", "title", "isMain"}; }
};

template <>
struct Sample<PairedDeviceRecord> {
    static PairedDeviceRecord value() {
        return PairedDeviceRecord("lan:ayşe's pixel@192.168.1.20", "Ayşe's Pixel", "android", "192.168.1.20",
                                  at("2026-12-13T09:15:42Z"));
    }
    static std::set<std::string> members() {
        return {"id", "displayName", "platform", "addressOrSerial", "lastConnectedAt"};
    }
};

template <>
struct Sample<ClipboardSyncEntry> {
    static ClipboardSyncEntry value() {
        return ClipboardSyncEntry(sampleId, "multi\nline \"text\" ✓", "Pixel", ClipboardDirection::phoneToMac,
                                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                                  at("2026-01-02T03:04:05Z"));
    }
    static std::set<std::string> members() {
        return {"id", "text", "senderName", "direction", "sha256Hex", "timestamp"};
    }
};

template <>
struct Sample<MirroredNotification> {
    static MirroredNotification value() {
        return MirroredNotification(sampleId, "Bank", "Code", "Your code is 482913", "Pixel",
                                    at("2026-12-13T09:15:42Z"), "482913", true);
    }
    static std::set<std::string> members() {
        return {"id", "appName", "title", "body", "senderDevice", "receivedAt", "extractedOTP", "isRead"};
    }
};

template <>
struct Sample<LinkSharedFileItem> {
    static LinkSharedFileItem value() {
        // The size is larger than 32 bits can hold. The empty hash is a present empty string: in
        // this record sha256Hex is required, not optional.
        return LinkSharedFileItem("0a1b2c3d4e5f", "rapor.pdf", "/home/ayşe/rapor.pdf", 9'000'000'000, "",
                                  at("2026-12-13T09:15:42Z"));
    }
    static std::set<std::string> members() { return {"id", "fileName", "filePath", "sizeBytes", "sha256Hex", "addedAt"}; }
};

template <>
struct Sample<LinkFileTransferRecord> {
    static LinkFileTransferRecord value() {
        return LinkFileTransferRecord(sampleId, "photo.jpg", "/tmp/photo.jpg", 1234, "Pixel",
                                      TransferDirection::apkInstall, "ab12", true, at("2026-12-13T09:15:42Z"));
    }
    static std::set<std::string> members() {
        return {"id",        "fileName",  "localPath",     "sizeBytes", "senderOrTarget",
                "direction", "sha256Hex", "verifiedMatch", "timestamp"};
    }
};

template <>
struct Sample<CompanionPeer> {
    static CompanionPeer value() {
        return CompanionPeer("pixel@10.0.0.2", "Pixel", "android", "10.0.0.2", at("2026-12-13T09:15:42Z"));
    }
    static std::set<std::string> members() { return {"id", "name", "platform", "remoteAddress", "lastSeen"}; }
};

// The empty fixture only exists so TYPED_TEST_SUITE can run each typed test once for every type in
// Records.
template <class T>
class RecordJSON : public ::testing::Test {};

using Records = ::testing::Types<LinkSettings, WirelessDisplayConfig, DisplayTargetInfo, PairedDeviceRecord,
                                 ClipboardSyncEntry, MirroredNotification, LinkSharedFileItem, LinkFileTransferRecord,
                                 CompanionPeer>;
TYPED_TEST_SUITE(RecordJSON, Records);

// Collects top-level keys only, so nested objects are compared as single members.
std::set<std::string> memberNames(const json& object) {
    std::set<std::string> names;
    for (const auto& [key, value] : object.items()) names.insert(key);
    return names;
}

TYPED_TEST(RecordJSON, WritesExactlyTheFieldNames) {
    // Set equality fails on an extra member as well as on a missing one.
    EXPECT_EQ(memberNames(Sample<TypeParam>::value().toJSON()), Sample<TypeParam>::members());
}

TYPED_TEST(RecordJSON, RoundTripsThroughText) {
    const auto record = Sample<TypeParam>::value();
    // Compact and pretty text must both decode to a record equal to the original.
    for (const bool pretty : {false, true}) {
        const auto text = linkjson::serialize(record.toJSON(), pretty);
        EXPECT_EQ(linkjson::decode<TypeParam>(text), record) << text;
    }
}

TYPED_TEST(RecordJSON, MissingOrNullRequiredMemberFailsTheWholeRecord) {
    const json full = Sample<TypeParam>::value().toJSON();
    for (const auto& name : Sample<TypeParam>::members()) {
        // Only selectedDisplayID, extractedOTP, and sha256Hex within LinkFileTransferRecord may be
        // missing or null. For any other member, each of the two edits must make fromJSON return
        // nothing.
        const bool optionalField = name == "selectedDisplayID" || name == "extractedOTP" ||
                                   (name == "sha256Hex" && std::is_same_v<TypeParam, LinkFileTransferRecord>);
        json missing = full;
        missing.erase(name);
        json null = full;
        null[name] = nullptr;
        EXPECT_EQ(TypeParam::fromJSON(missing).has_value(), optionalField) << "without " << name;
        EXPECT_EQ(TypeParam::fromJSON(null).has_value(), optionalField) << name << " null";
    }
}

TYPED_TEST(RecordJSON, MemberOfTheWrongTypeFailsTheWholeRecord) {
    const json full = Sample<TypeParam>::value().toJSON();
    for (const auto& name : Sample<TypeParam>::members()) {
        const json& original = full[name];
        // A value of another JSON type than the one written.
        const json wrong = original.is_string() ? json(12) : original.is_object() ? json("{}") : json("12");
        json changed = full;
        changed[name] = wrong;
        EXPECT_FALSE(TypeParam::fromJSON(changed).has_value()) << name << " = " << wrong.dump();
        changed[name] = json::array();
        EXPECT_FALSE(TypeParam::fromJSON(changed).has_value()) << name << " = []";
    }
}

TYPED_TEST(RecordJSON, UnknownMembersAreIgnored) {
    json withExtra = Sample<TypeParam>::value().toJSON();
    // Extra members, whether nested objects or nulls, must neither fail the record nor change the
    // decoded value.
    withExtra["futureField"] = json{{"nested", true}};
    withExtra["another"] = nullptr;
    EXPECT_EQ(TypeParam::fromJSON(withExtra), Sample<TypeParam>::value());
}

TYPED_TEST(RecordJSON, NonObjectsAreNoRecords) {
    // Null, a number, a string, an empty array and an array holding a valid record are all
    // rejected: only a JSON object is a record.
    for (const auto& value : {json(), json(1), json("x"), json::array(), json::array({Sample<TypeParam>::value().toJSON()})}) {
        EXPECT_FALSE(TypeParam::fromJSON(value).has_value()) << value.dump();
    }
}

TEST(RecordJSONForm, UUIDsAreUpperCaseAndReadInEitherCase) {
    const auto j = Sample<ClipboardSyncEntry>::value().toJSON();
    EXPECT_EQ(j["id"], "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    json lower = j;
    lower["id"] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    EXPECT_EQ(ClipboardSyncEntry::fromJSON(lower), Sample<ClipboardSyncEntry>::value());
    // Rejects the empty string, the first group only, the hyphen-less form and the braced form,
    // even though they hold the same digits.
    for (const char* bad : {"", "3F2504E0", "3F2504E04F8941D39A0C0305E82C3301", "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"}) {
        json changed = j;
        changed["id"] = bad;
        EXPECT_FALSE(ClipboardSyncEntry::fromJSON(changed).has_value()) << bad;
    }
}

TEST(RecordJSONForm, DatesAreWholeSecondsUTCAndReadInThatFormOnly) {
    auto peer = Sample<CompanionPeer>::value();
    // The extra 750 ms is truncated on write, so both the text and the decoded value are back at
    // the whole second.
    peer.lastSeen += std::chrono::milliseconds(750);
    const auto j = peer.toJSON();
    EXPECT_EQ(j["lastSeen"], "2026-12-13T09:15:42Z");
    EXPECT_EQ(CompanionPeer::fromJSON(j)->lastSeen, at("2026-12-13T09:15:42Z"));
    // The earliest and latest accepted instants and the epoch must each round-trip to identical
    // text through isodate::format.
    for (const char* edge : {"1678-01-01T00:00:00Z", "1970-01-01T00:00:00Z", "2261-12-31T23:59:59Z"}) {
        json changed = j;
        changed["lastSeen"] = edge;
        const auto decoded = CompanionPeer::fromJSON(changed);
        ASSERT_TRUE(decoded.has_value()) << edge;
        EXPECT_EQ(isodate::format(decoded->lastSeen), edge);
    }
    // Rejected forms: fractional seconds, a numeric offset, a space separator, no zone, a date
    // alone, words, month 13, and years outside the range the clock can hold.
    for (const char* bad : {"2026-12-13T09:15:42.750Z", "2026-12-13T09:15:42+00:00", "2026-12-13 09:15:42Z",
                            "2026-12-13T09:15:42", "2026-12-13", "yesterday", "2026-13-13T09:15:42Z",
                            // beyond what the clock can hold
                            "1013-12-13T09:15:42Z", "1677-09-01T00:00:00Z", "2262-06-01T00:00:00Z",
                            "9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z"}) {
        json changed = j;
        changed["lastSeen"] = bad;
        EXPECT_FALSE(CompanionPeer::fromJSON(changed).has_value()) << bad;
    }
}

TEST(RecordJSONForm, EnumerationsAreTheirRawTexts) {
    EXPECT_EQ(Sample<ClipboardSyncEntry>::value().toJSON()["direction"], "phoneToMac");
    EXPECT_EQ(Sample<LinkFileTransferRecord>::value().toJSON()["direction"], "apkInstall");
    EXPECT_EQ(Sample<LinkSettings>::value().toJSON()["defaultScrcpyPreset"], "lowLatencyWifi");

    // Enumeration texts are matched exactly, so a change in capitalisation or an unknown text
    // fails the whole record.
    json settings = Sample<LinkSettings>::value().toJSON();
    settings["defaultScrcpyPreset"] = "LowLatencyWifi";
    EXPECT_FALSE(LinkSettings::fromJSON(settings).has_value());
    json transfer = Sample<LinkFileTransferRecord>::value().toJSON();
    transfer["direction"] = "sideways";
    EXPECT_FALSE(LinkFileTransferRecord::fromJSON(transfer).has_value());
}

TEST(RecordJSONForm, AbsentOptionalsAreLeftOutAndReadBackAbsent) {
    auto transfer = Sample<LinkFileTransferRecord>::value();
    // Resetting the optional makes toJSON leave the key out entirely rather than write null, and
    // reading the result back yields the reset value.
    transfer.sha256Hex.reset();
    const auto j = transfer.toJSON();
    EXPECT_FALSE(j.contains("sha256Hex"));
    EXPECT_EQ(LinkFileTransferRecord::fromJSON(j), transfer);

    WirelessDisplayConfig config;
    // A default-constructed config has no selectedDisplayID, so the key is absent from its JSON.
    EXPECT_FALSE(config.toJSON().contains("selectedDisplayID"));
    EXPECT_EQ(WirelessDisplayConfig::fromJSON(config.toJSON()), config);
}

TEST(RecordJSONForm, DisplayCaptureSourceAndRestoreTokenAreOptional) {
    // A file from before these fields: the same record, and written back the same.
    const json older = {{"targetFPS", 30}, {"jpegQuality", 0.72}, {"maxWidth", 1600}, {"showCursor", true}};
    const auto decoded = WirelessDisplayConfig::fromJSON(older);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->captureSource, std::nullopt);
    EXPECT_EQ(decoded->portalRestoreToken, std::nullopt);
    // Comparing whole objects shows that absent captureSource and portalRestoreToken are left out,
    // so an older file is written back unchanged.
    EXPECT_EQ(decoded->toJSON(), older);

    WirelessDisplayConfig config;
    config.captureSource = DisplayCaptureSource::portal;
    config.portalRestoreToken = "a1b2-c3";
    EXPECT_EQ(config.toJSON()["captureSource"], "portal");
    EXPECT_EQ(WirelessDisplayConfig::fromJSON(config.toJSON()), config);
    config.captureSource = DisplayCaptureSource::x11;
    EXPECT_EQ(WirelessDisplayConfig::fromJSON(config.toJSON()), config);

    // A source this version does not know counts as none; a token that is not text fails the record.
    json unknown = older;
    unknown["captureSource"] = "vnc";
    // The handling is asymmetric: an unknown source text decodes as no source, yet a non-text
    // token fails the record.
    EXPECT_EQ(WirelessDisplayConfig::fromJSON(unknown)->captureSource, std::nullopt);
    json wrong = older;
    wrong["portalRestoreToken"] = 5;
    EXPECT_FALSE(WirelessDisplayConfig::fromJSON(wrong).has_value());
}

TEST(RecordJSONForm, StoredNotificationKeepsItsAbsentCode) {
    auto j = Sample<MirroredNotification>::value().toJSON();
    j.erase("extractedOTP");
    const auto decoded = MirroredNotification::fromJSON(j);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->body, "Your code is 482913");
    // The code is not derived again from the body, even though the body contains digits.
    EXPECT_EQ(decoded->extractedOTP, std::nullopt);

    j["extractedOTP"] = "999";
    EXPECT_EQ(MirroredNotification::fromJSON(j)->extractedOTP, "999");
}

TEST(RecordJSONForm, ReadingChecksNoRanges) {
    json settings = Sample<LinkSettings>::value().toJSON();
    // The nested config has quality 2.0 and no selectedDisplayID, and it still decodes; the value
    // is kept as written.
    settings["displayConfig"] = {{"targetFPS", 45}, {"jpegQuality", 2.0}, {"maxWidth", 100}, {"showCursor", true}};
    const auto decoded = LinkSettings::fromJSON(settings);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->displayConfig.targetFPS, 45);
    EXPECT_DOUBLE_EQ(decoded->displayConfig.jpegQuality, 2.0);
    EXPECT_EQ(decoded->displayConfig.maxWidth, 100);
    EXPECT_EQ(decoded->displayConfig.selectedDisplayID, std::nullopt);

    json item = Sample<LinkSharedFileItem>::value().toJSON();
    item["sizeBytes"] = -5;
    // A negative size is read as it stands.
    EXPECT_EQ(LinkSharedFileItem::fromJSON(item)->sizeBytes, -5);
}

TEST(RecordJSONForm, IntegersMustFitTheirField) {
    struct Case {
        json value;
        bool reads;
    };
    // The port must be an integer from 0 to 65535. 54420.0 counts as an integer, while a fraction,
    // a string, a boolean and 1e300 are rejected.
    const Case ports[] = {
        {0, true},       {65535, true},  {65536, false}, {-1, false},       {54420.0, true},
        {54420.5, false}, {"54420", false}, {true, false}, {1e300, false},
    };
    for (const auto& c : ports) {
        json settings = Sample<LinkSettings>::value().toJSON();
        settings["serverPort"] = c.value;
        const auto decoded = LinkSettings::fromJSON(settings);
        EXPECT_EQ(decoded.has_value(), c.reads) << c.value.dump();
        if (decoded) {
            // Compared through get<double> so that both the integer cases and the 54420.0 case
            // compare the same way.
            EXPECT_EQ(decoded->serverPort, c.value.get<double>());
        }
    }

    // The display id must fit in 32 unsigned bits: the largest such value and 0 are accepted,
    // while one more than the largest and -1 are rejected.
    const Case displayIDs[] = {{4294967295u, true}, {4294967296u, false}, {-1, false}, {0, true}};
    for (const auto& c : displayIDs) {
        json config = Sample<WirelessDisplayConfig>::value().toJSON();
        config["selectedDisplayID"] = c.value;
        EXPECT_EQ(WirelessDisplayConfig::fromJSON(config).has_value(), c.reads) << c.value.dump();
    }

    json item = Sample<LinkSharedFileItem>::value().toJSON();
    // The smallest signed 64-bit value is accepted. The largest unsigned 64-bit value and 9.3e18,
    // which is above the signed 64-bit maximum of about 9.22e18, are rejected.
    item["sizeBytes"] = std::numeric_limits<std::int64_t>::min();
    EXPECT_TRUE(LinkSharedFileItem::fromJSON(item).has_value());
    item["sizeBytes"] = 18446744073709551615u;
    EXPECT_FALSE(LinkSharedFileItem::fromJSON(item).has_value());
    item["sizeBytes"] = 9.3e18;
    EXPECT_FALSE(LinkSharedFileItem::fromJSON(item).has_value());
}

TEST(RecordJSONForm, QualityAcceptsAnyJSONNumber) {
    json config = Sample<WirelessDisplayConfig>::value().toJSON();
    config["jpegQuality"] = 1;
    // The integer 1 is read as 1.0, while a number written as text fails.
    EXPECT_DOUBLE_EQ(WirelessDisplayConfig::fromJSON(config)->jpegQuality, 1.0);
    config["jpegQuality"] = "0.5";
    EXPECT_FALSE(WirelessDisplayConfig::fromJSON(config).has_value());
}

TEST(RecordJSONForm, NestedDisplayConfigMustDecode) {
    json settings = Sample<LinkSettings>::value().toJSON();
    // A nested displayConfig that does not decode, whether it lacks maxWidth or is an empty
    // object, fails the whole settings record.
    settings["displayConfig"].erase("maxWidth");
    EXPECT_FALSE(LinkSettings::fromJSON(settings).has_value());
    settings["displayConfig"] = json::object();
    EXPECT_FALSE(LinkSettings::fromJSON(settings).has_value());
}

TEST(RecordJSONForm, FlagsAreJSONBooleansOnly) {
    // 1, 0 and "true" are all rejected: a flag must be a JSON boolean.
    for (const json& notBool : {json(1), json(0), json("true")}) {
        json settings = Sample<LinkSettings>::value().toJSON();
        settings["hideDockIcon"] = notBool;
        EXPECT_FALSE(LinkSettings::fromJSON(settings).has_value()) << notBool.dump();
    }
}

// ---- text level ----

TEST(LinkJSONText, InvalidTextDecodesToNothing) {
    // Covers empty text, an unclosed object, a missing value, a byte that is never valid UTF-8, a
    // null document, an unterminated array and 100,000 nested brackets. Both decode and
    // decodeListText must return nothing for each.
    for (const std::string& bad : {std::string(), std::string("{"), std::string("{\"id\": }"),
                                  std::string("{\"id\":\"lan:\xFF\"}"), std::string("null"), std::string("[1,2"),
                                  std::string(100'000, '[')}) {
        EXPECT_FALSE(linkjson::decode<PairedDeviceRecord>(bad).has_value()) << bad.substr(0, 20);
        EXPECT_FALSE(linkjson::decodeListText<PairedDeviceRecord>(bad).has_value()) << bad.substr(0, 20);
    }
}

TEST(LinkJSONText, ListsDecodeAllOrNothing) {
    const std::vector<PairedDeviceRecord> devices = {
        Sample<PairedDeviceRecord>::value(),
        PairedDeviceRecord("adb:R58M", "Galaxy", "Android 14", "R58M", at("2025-06-01T00:00:00Z")),
    };
    const auto text = linkjson::serialize(linkjson::encodeList(devices), true);
    EXPECT_EQ(linkjson::decodeListText<PairedDeviceRecord>(text), devices);
    EXPECT_EQ(linkjson::decodeListText<PairedDeviceRecord>("[]"), std::vector<PairedDeviceRecord>{});

    json broken = linkjson::encodeList(devices);
    // Removing one member from one element drops the whole list, and a single object in place of
    // an array also gives nothing.
    broken[1].erase("platform");
    EXPECT_EQ(linkjson::decodeList<PairedDeviceRecord>(broken), std::nullopt);
    EXPECT_EQ(linkjson::decodeList<PairedDeviceRecord>(devices.front().toJSON()), std::nullopt);
}

TEST(LinkJSONText, SerialisingSortsMembersAndNeverFails) {
    const auto text = linkjson::serialize(Sample<CompanionPeer>::value().toJSON(), false);
    // Members appear in sorted key order with no spaces in compact form.
    EXPECT_EQ(text,
              R"({"id":"pixel@10.0.0.2","lastSeen":"2026-12-13T09:15:42Z","name":"Pixel","platform":"android",)"
              R"("remoteAddress":"10.0.0.2"})");
    auto peer = Sample<CompanionPeer>::value();
    peer.name = "bad\xFF";
    const auto repaired = linkjson::serialize(peer.toJSON(), true);
    // The invalid byte becomes U+FFFD instead of making serialize fail, and the repaired text
    // decodes to the replaced name.
    EXPECT_NE(repaired.find("bad\uFFFD"), std::string::npos);
    EXPECT_EQ(linkjson::decode<CompanionPeer>(repaired)->name, "bad\uFFFD");
}

}  // namespace
}  // namespace corvane
