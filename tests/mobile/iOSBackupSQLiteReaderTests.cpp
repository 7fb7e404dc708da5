/*
 * Tests for reading iOS backups: decoding Info.plist and Manifest.plist, turning stored dates into
 * time points, checking file IDs, finding backup folders, and reading Messages and WhatsApp
 * threads and camera-roll files. Each test builds a backup on disk with the fixture's
 * BackupFolder: Info.plist, Manifest.plist, a Manifest.db that maps domain and relative path to a
 * file ID, and the app databases stored under those IDs. It then calls iOSBackupSQLiteReader and
 * compares threads, snapshots or MobileCoreError values. The damage tests change a fresh copy of
 * that layout one piece at a time, so each expected error comes from a single cause.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "mobile/MobileCoreError.hpp"
#include "mobile/iOSBackupPlist.hpp"
#include "mobile/iOSBackupRows.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"
#include "mobile/iOSBackupFixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::BackupFolder;
using testing::TempDir;

// Dereferences the parsed optional without checking it, so callers pass only well-formed ISO
// literals.
TimePoint at(const char* iso) { return *isodate::parse(iso); }
// Expected message times are written through whatsAppDate, which takes seconds since the 2001
// reference date as a double. Messages rows in both their seconds form and their nanosecond form
// must land on these same values.
TimePoint reference(double seconds) { return iOSBackupRows::whatsAppDate(seconds); }

// Two one-to-one chats, a group chat, rows without text (attachments only, empty), a message with
// no chat row and one with neither chat nor handle; both date forms; emoji.
const char* smsRows = R"SQL(
INSERT INTO handle (ROWID, id, service) VALUES (1, '+15550001', 'SMS'), (2, 'anna@example.com', 'iMessage'),
  (3, '+15550003', 'SMS');
INSERT INTO chat (ROWID, guid, style, chat_identifier) VALUES (1, 'SMS;-;+15550001', 45, '+15550001'),
  (2, 'iMessage;+;chat123456', 43, 'chat123456');
INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me, cache_has_attachments) VALUES
  (1, 'g1', 'Hello 👋', 1, 700000000, 0, 0),
  (2, 'g2', 'Hi back', 0, 700000060000000000, 1, 0),
  (3, 'g3', NULL, 1, 700000070, 0, 1),
  (4, 'g4', '', 1, 700000080, 0, 1),
  (5, 'g5', 'Group hello', 2, 700000100, 0, 0),
  (6, 'g6', 'Ünïcödé 🎉 "quoted"', 3, 700000200, 0, 0),
  (7, 'g7', 'Me in the group', 0, 700000300, 1, 0),
  (8, 'g8', 'No chat row', 3, 699999000, 0, 0),
  (9, 'g9', 'Nobody', 0, NULL, NULL, 0);
INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (1, 1, 0), (1, 2, 0), (1, 3, 0), (1, 4, 0),
  (2, 5, 0), (2, 6, 0), (2, 7, 0);
INSERT INTO attachment (ROWID, guid, filename) VALUES (1, 'a1', '~/Library/SMS/Attachments/IMG_1.HEIC');
INSERT INTO message_attachment_join VALUES (3, 1);
)SQL";

// Three sessions: a named one-to-one chat, a group with an emoji name, and one with a NULL partner
// name where only the owner writes. Dates have fractional seconds. Row 4 has only a media item and
// no text. Row 6 has no session and no date.
const char* whatsAppRows = R"SQL(
INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE) VALUES
  (1, '4915112345@s.whatsapp.net', 'Jonas', 0), (2, '120363-99@g.us', 'Family 👪', 1),
  (3, '4917000@s.whatsapp.net', NULL, 0);
INSERT INTO ZWAMESSAGE (Z_PK, ZISFROMME, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) VALUES
  (1, 0, 1, 700000000.5, 'Moin', NULL),
  (2, 1, 1, 700000010.25, 'Moin zurück', NULL),
  (3, 0, 2, 700000020, 'Dinner at 8? 🍝', NULL),
  (4, 0, 2, 700000021, NULL, 1),
  (5, 1, 3, 700000030, 'Only me here', NULL),
  (6, NULL, NULL, NULL, 'orphan', NULL);
INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES (1, 4, 'Media/x.jpg');
)SQL";

// A complete, unencrypted backup with Messages and WhatsApp.
BackupFolder makeBackup(const fs::path& folder) {
    // Builds a Messages and WhatsApp backup that every reading test starts from;
    // writeManifestPlist(false) marks it unencrypted.
    BackupFolder backup(folder);
    backup.writeInfo("Ada’s iPhone", "00008110-000A1B2C3D4E", "17.5", "2026-12-01T10:00:00Z");
    backup.writeManifestPlist(false);
    // The manifest database is created before addSMS and addWhatsApp, which the reader later uses
    // to locate sms.db and ChatStorage.sqlite.
    backup.createManifest();
    backup.addSMS(smsRows);
    backup.addWhatsApp(whatsAppRows);
    return backup;
}

// Runs body and hands back the MobileCoreError it throws, or nullopt when it returns normally. Any
// other exception type is not caught here, so gtest reports it as a failure.
template <typename F>
std::optional<MobileCoreError> errorOf(F&& body) {
    try {
        body();
    } catch (const MobileCoreError& error) {
        return error;
    }
    return std::nullopt;
}

// Keeps the thread's message order, so comparing against a vector checks both which rows were kept
// and their order.
std::vector<std::string> bodiesOf(const MobileMessageThread& thread) {
    std::vector<std::string> bodies;
    for (const auto& message : thread.messages) bodies.push_back(message.body);
    return bodies;
}

TEST(iOSBackupPlist, ReadsInfoInXMLAndBinaryForms) {
    const std::string xml = testing::xmlPlist(
        "<key>Device Name</key><string>Ada</string>\n<key>Display Name</key><string>Ada D</string>\n"
        "<key>Unique Identifier</key><string>UDID1</string>\n<key>Product Version</key><string>17.5</string>\n"
        "<key>Last Backup Date</key><date>2026-12-01T10:00:00Z</date>\n<key>Other</key><integer>4</integer>\n");
    // The same dictionary is checked as XML and as its binary form, so both parsers must give the
    // same fields.
    for (const std::string& bytes : {xml, testing::binaryPlist(xml)}) {
        const auto info = iOSBackupPlist::decodeInfo(bytes);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->deviceName, "Ada");
        EXPECT_EQ(info->displayName, "Ada D");
        EXPECT_EQ(info->uniqueIdentifier, "UDID1");
        EXPECT_EQ(info->productVersion, "17.5");
        EXPECT_EQ(info->lastBackupDate, at("2026-12-01T10:00:00Z"));
    }
    // Keys of another type are absent, not misread.
    const auto odd = iOSBackupPlist::decodeInfo(testing::xmlPlist(
        "<key>Device Name</key><integer>5</integer>\n<key>Last Backup Date</key><string>yesterday</string>\n"));
    ASSERT_TRUE(odd);
    // An integer device name and a string date are dropped, not coerced, yet the plist still
    // decodes because its root is a dictionary.
    EXPECT_EQ(*odd, iOSBackupPlist::Info{});
    // Empty input, plain text, a binary header with nothing after it, XML cut at 90 bytes, and an
    // array root are all refused. decodeIsEncrypted treats each of them as not encrypted.
    for (const std::string& bad : {std::string(), std::string("garbage"), std::string("bplist00\xff\xff"),
                                  testing::xmlPlist("<key>a</key>").substr(0, 90),
                                  std::string("<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>")}) {
        EXPECT_FALSE(iOSBackupPlist::decodeInfo(bad)) << bad;
        EXPECT_FALSE(iOSBackupPlist::decodeIsEncrypted(bad)) << bad;
    }
    // A binary plist whose UTF-16 name holds U+0000 (found by fuzzing): read, not aborted.
    const auto withNul = iOSBackupPlist::decodeInfo(*files::readAll(
        fs::path(CORVANE_SOURCE_DIR) / "fuzz/corpus/fuzz_backup_plist/string-with-nul.bplist"));
    ASSERT_TRUE(withNul);
    EXPECT_TRUE(withNul->deviceName);
    // Only a real boolean true counts as encrypted. A false value and the string "YES" both read
    // as not encrypted.
    EXPECT_TRUE(iOSBackupPlist::decodeIsEncrypted(testing::binaryPlist(testing::xmlPlist("<key>IsEncrypted</key><true/>"))));
    EXPECT_FALSE(iOSBackupPlist::decodeIsEncrypted(testing::xmlPlist("<key>IsEncrypted</key><false/>")));
    EXPECT_FALSE(iOSBackupPlist::decodeIsEncrypted(testing::xmlPlist("<key>IsEncrypted</key><string>YES</string>")));
}

// 2069-01-19T03:14:07Z is 2^31−1 = 2147483647 seconds after 2001-01-01, and 1932-12-13T20:45:52Z
// is −2^31 seconds. Each boundary is paired with its neighbour one second outside it, plus dates
// far beyond and a leap day, in both XML and binary.
TEST(iOSBackupPlist, BackupDatesBeyondThirtyTwoBitSeconds) {
    // 32-bit seconds from 2001 end in January 2069 and begin in December 1932.
    for (const char* date : {"2026-12-01T10:00:00Z", "2069-01-19T03:14:07Z", "2069-01-19T03:14:08Z",
                             "2080-06-01T12:00:00Z", "2204-02-29T23:59:59Z", "1932-12-13T20:45:52Z",
                             "1932-12-13T20:45:51Z", "1920-06-01T12:00:00Z", "1970-01-01T00:00:00Z"}) {
        const std::string xml = testing::xmlPlist("<key>Last Backup Date</key><date>" + std::string(date) + "</date>\n");
        for (const std::string& bytes : {xml, testing::binaryPlist(xml)}) {
            const auto info = iOSBackupPlist::decodeInfo(bytes);
            ASSERT_TRUE(info) << date;
            EXPECT_EQ(info->lastBackupDate, at(date)) << date;
        }
    }
}

TEST(iOSBackupRows, DatesOfEveryEpochForm) {
    // The reference date all these conversions count from is 2001-01-01 UTC.
    const TimePoint base = iOSBackupRows::referenceDate();
    EXPECT_EQ(base, at("2001-01-01T00:00:00Z"));
    EXPECT_EQ(iOSBackupRows::messagesDate(700000000), base + std::chrono::seconds(700000000));
    // The same instant written in nanoseconds, 700000000 × 10^9, must give the same time as the
    // value in seconds. messagesDate tells the two forms apart by size.
    EXPECT_EQ(iOSBackupRows::messagesDate(700000000000000000), base + std::chrono::seconds(700000000));
    // The nanosecond remainder, 123456789, is kept rather than rounded off.
    EXPECT_EQ(iOSBackupRows::messagesDate(700000000123456789),
              base + std::chrono::seconds(700000000) + std::chrono::nanoseconds(123456789));
    EXPECT_EQ(iOSBackupRows::messagesDate(0), base);
    // Negative seconds count back from the reference date: −86400 is exactly one day earlier.
    EXPECT_EQ(iOSBackupRows::messagesDate(-86400), at("2000-12-31T00:00:00Z"));
    EXPECT_EQ(iOSBackupRows::whatsAppDate(700000000.5), base + std::chrono::milliseconds(700000000500));
    // NaN maps to the reference date itself.
    EXPECT_EQ(iOSBackupRows::whatsAppDate(std::nan("")), base);
    // Values a TimePoint cannot hold are clamped, in order, never wrapped around.
    const TimePoint high = iOSBackupRows::messagesDate(std::numeric_limits<std::int64_t>::max());
    const TimePoint low = iOSBackupRows::messagesDate(std::numeric_limits<std::int64_t>::min());
    EXPECT_GT(high, at("2200-01-01T00:00:00Z"));
    EXPECT_LT(low, at("1700-01-01T00:00:00Z"));
    // 10^12 itself is seconds: far beyond the range, clamped like any huge value.
    EXPECT_EQ(iOSBackupRows::messagesDate(1000000000000), iOSBackupRows::whatsAppDate(1e300));
    EXPECT_EQ(iOSBackupRows::whatsAppDate(std::numeric_limits<double>::infinity()), iOSBackupRows::whatsAppDate(1e300));
    // Negative infinity clamps to the same low bound as int64 minimum.
    EXPECT_EQ(iOSBackupRows::whatsAppDate(-std::numeric_limits<double>::infinity()), low);
}

TEST(iOSBackupRows, FileIDsAreFortyLowerCaseHexDigits) {
    // A file ID is exactly forty lower-case hex digits.
    EXPECT_TRUE(iOSBackupRows::isFileID("3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
    // Rejected: empty, 39 and 41 characters, upper case, a path-climbing string, a slash inside,
    // and a non-hex 'g'.
    for (const char* bad : {"", "3d0d7e5fb2ce288813306e4d4636395e047a3d2", "3D0D7E5FB2CE288813306E4D4636395E047A3D28",
                            "3dbd241ddff8fe26d3a2edfe01d71851cff7b9b07", "../../../../../../../../../../etc/passwd",
                            "3d/d7e5fb2ce288813306e4d4636395e047a3d28", "3d0d7e5fb2ce288813306e4d4636395e047a3d2g"}) {
        EXPECT_FALSE(iOSBackupRows::isFileID(bad)) << bad;
    }
}

// The default root is taken from XDG_DATA_HOME. It is unset afterwards so later tests see the
// normal environment; EXPECT_EQ lets a failure still reach that line.
TEST(iOSBackupSQLiteReader, DefaultRootIsCorvanesBackupFolder) {
    TempDir temp;
    ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    EXPECT_EQ(iOSBackupSQLiteReader::defaultAppleBackupRoot(), temp.path() / "Halvenor/Corvane/MobileSync/Backup");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(iOSBackupSQLiteReader, DiscoversBackupsNewestFirst) {
    TempDir temp;
    const fs::path root = temp.path() / "Backup";
    BackupFolder older(root / "older");
    older.writeInfo("Old Phone", "UDID-OLD", "15.0", "2024-01-01T00:00:00Z");
    BackupFolder newer(root / "newer");
    // No Device Name here, so the snapshot name falls back to Display Name. There is no Unique
    // Identifier either.
    newer.writeInfo(testing::binaryPlist(testing::xmlPlist(
        "<key>Display Name</key><string>New Phone</string>\n<key>Last Backup Date</key><date>2026-06-01T00:00:00Z</date>\n")));
    newer.writeManifestPlist(true);
    // A 1000-byte file in a hashed subfolder, counted in the folder-size estimate.
    testing::writeFile(newer.path() / "ab/abcdef", std::string(1000, 'x'));
    // A dot-folder with a valid Info.plist and the newest date is still skipped: it is absent from
    // the three results.
    BackupFolder hidden(root / ".hidden");
    hidden.writeInfo("Hidden", "UDID-H", "16.0", "2027-01-01T00:00:00Z");
    // Neither a folder without Info.plist, nor one with a truncated Info.plist, nor a plain file
    // counts as a backup.
    testing::writeFile(root / "not-a-backup/readme.txt", "x");
    testing::writeFile(root / "corrupt/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>Device");
    testing::writeFile(root / "stray-file", "x");

    // A root that is itself a backup counts once; its sub-folders are not searched.
    BackupFolder single(temp.path() / "single");
    // An empty dictionary: no name, identifier, version or date, so every snapshot field takes its
    // fallback.
    single.writeInfo(testing::xmlPlist(""));
    // Nested inside a root that is itself a backup, so the search never reaches it.
    BackupFolder(single.path() / "inner").writeInfo("Inner", "UDID-I", "16.0", "2027-01-01T00:00:00Z");

    const iOSBackupSQLiteReader reader;
    const auto before = std::chrono::system_clock::now();
    // A missing root is skipped without error. The result is single, newer and older, sorted by
    // date with the newest first.
    const auto snapshots = reader.discoverBackups({root, temp.path() / "missing", single.path()});
    ASSERT_EQ(snapshots.size(), 3u);
    // With no date, createdAt becomes the time of discovery, which sorts it ahead of the 2026
    // backup.
    const auto& bare = snapshots[0];  // no date: now, so newest
    EXPECT_GE(bare.createdAt, before);
    EXPECT_EQ(bare.deviceName, "single");
    EXPECT_EQ(bare.deviceIdentifier, "single");
    // With no version only "iOS" is shown; with one it becomes "iOS 15.0".
    EXPECT_EQ(bare.osVersion, "iOS");
    EXPECT_EQ(bare.id, single.path().string());

    const auto& n = snapshots[1];
    EXPECT_EQ(n.deviceName, "New Phone");
    // Without a Unique Identifier, the folder name stands in as the device identifier.
    EXPECT_EQ(n.deviceIdentifier, "newer");
    EXPECT_TRUE(n.isEncrypted);
    EXPECT_EQ(n.createdAt, at("2026-06-01T00:00:00Z"));
    // At least the 1000-byte file, plus the plist files themselves.
    EXPECT_GE(n.sizeBytes, 1000);
    EXPECT_EQ(n.platform, MobilePlatform::ios);
    EXPECT_EQ(n.sourceLabel, "iOS Backup");
    EXPECT_EQ(n.backupDirectoryPath, newer.path().string());

    const auto& o = snapshots[2];
    EXPECT_EQ(o.deviceName, "Old Phone");
    EXPECT_EQ(o.deviceIdentifier, "UDID-OLD");
    EXPECT_EQ(o.osVersion, "iOS 15.0");
    EXPECT_FALSE(o.isEncrypted);  // no Manifest.plist

    // Info.plist missing, corrupt, not a dictionary, or a folder: no backup.
    EXPECT_FALSE(reader.inspectBackupDirectory(root / "not-a-backup"));
    EXPECT_FALSE(reader.inspectBackupDirectory(root / "corrupt"));
    testing::writeFile(root / "array/Info.plist", "<?xml version=\"1.0\"?><plist><array/></plist>");
    EXPECT_FALSE(reader.inspectBackupDirectory(root / "array"));
    fs::create_directories(root / "dir/Info.plist");
    EXPECT_FALSE(reader.inspectBackupDirectory(root / "dir"));
    // A corrupt Manifest.plist only leaves the backup unencrypted.
    testing::writeFile(older.path() / "Manifest.plist", "bplist00garbage");
    // A corrupt Manifest.plist does not lose the backup; it is only reported as unencrypted.
    EXPECT_FALSE(reader.inspectBackupDirectory(older.path())->isEncrypted);
}

// Each file holds one byte, so the estimate is 4001 bytes: the walk counts sizes and stops after
// 4001 entries out of 4100.
TEST(iOSBackupSQLiteReader, SizeEstimateStopsAfter4001Entries) {
    TempDir temp;
    for (int i = 0; i < 4100; ++i) testing::writeFile(temp.path() / ("f" + std::to_string(i)), "1");
    EXPECT_EQ(iOSBackupSQLiteReader::estimateFolderSize(temp.path()), 4001);
    // A folder that does not exist gives 0 rather than throwing.
    EXPECT_EQ(iOSBackupSQLiteReader::estimateFolderSize(temp.path() / "missing"), 0);
}

TEST(iOSBackupSQLiteReader, ReadsMessagesThreads) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    const auto threads = iOSBackupSQLiteReader().readIMessageAndSMSThreads(backup.path());
    // Threads are ordered by their last message, newest first: group at 700000300, +15550001 at
    // 700000060 (stored in nanoseconds), +15550003 at 699999000, and "Chat" with a NULL date at
    // the reference date.
    ASSERT_EQ(threads.size(), 4u);
    // The group thread's key and title come from chat_identifier, not from its guid.
    EXPECT_EQ(threads[0].id, "ios-sms-chat123456");
    EXPECT_EQ(threads[0].title, "chat123456");
    EXPECT_EQ(threads[0].source, MobileMessageSource::iMessageSMS);
    EXPECT_EQ(bodiesOf(threads[0]), (std::vector<std::string>{"Group hello", "Ünïcödé 🎉 \"quoted\"", "Me in the group"}));
    // Incoming senders are labelled by their handle id; the owner's own rows are labelled "Me".
    EXPECT_EQ(threads[0].messages[0].senderLabel, "anna@example.com");
    EXPECT_EQ(threads[0].messages[1].senderLabel, "+15550003");
    EXPECT_EQ(threads[0].messages[2].senderLabel, "Me");
    EXPECT_TRUE(threads[0].messages[2].isFromMe);

    EXPECT_EQ(threads[1].id, "ios-sms-+15550001");
    // Rows 3 (NULL text) and 4 (empty text) have attachments but are left out because they carry
    // no text.
    EXPECT_EQ(bodiesOf(threads[1]), (std::vector<std::string>{"Hello 👋", "Hi back"}));  // no rows without text
    const auto& first = threads[1].messages[0];
    // The message id is "ios-sms-" followed by the row's ROWID.
    EXPECT_EQ(first.id, "ios-sms-1");
    EXPECT_EQ(first.threadKey, "+15550001");
    EXPECT_EQ(first.timestamp, reference(700000000));
    EXPECT_FALSE(first.hasAttachment);
    EXPECT_EQ(threads[1].messages[1].timestamp, reference(700000060));  // stored in nanoseconds
    EXPECT_EQ(threads[1].messages[1].senderLabel, "Me");

    // No chat row: the handle's thread; neither chat nor handle: "Chat", with NULL date and flag.
    EXPECT_EQ(threads[2].id, "ios-sms-+15550003");
    EXPECT_EQ(bodiesOf(threads[2]), std::vector<std::string>{"No chat row"});
    // Message 9 has neither chat nor handle, so it lands in a thread keyed "Chat". Its NULL
    // is_from_me reads as false and its NULL date as the reference date.
    EXPECT_EQ(threads[3].id, "ios-sms-Chat");
    EXPECT_EQ(threads[3].messages[0].senderLabel, "Unknown");
    EXPECT_FALSE(threads[3].messages[0].isFromMe);
    EXPECT_EQ(threads[3].lastTimestamp, iOSBackupRows::referenceDate());
}

TEST(iOSBackupSQLiteReader, ReadsWhatsAppThreads) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    const auto threads = iOSBackupSQLiteReader().readWhatsAppThreads(backup.path());
    // Order by last message: session 3 (700000030), the group (700000020), Jonas (700000010.25),
    // then the orphan at the reference date.
    ASSERT_EQ(threads.size(), 4u);
    EXPECT_EQ(threads[0].id, "ios-wa-4917000@s.whatsapp.net");
    // With a NULL partner name, the JID becomes the title.
    EXPECT_EQ(threads[0].title, "4917000@s.whatsapp.net");  // only the owner wrote
    EXPECT_EQ(threads[1].id, "ios-wa-120363-99@g.us");
    EXPECT_EQ(threads[1].title, "Family 👪");
    EXPECT_EQ(bodiesOf(threads[1]), std::vector<std::string>{"Dinner at 8? 🍝"});  // the media-only row is skipped
    EXPECT_EQ(threads[2].title, "Jonas");
    EXPECT_EQ(threads[2].source, MobileMessageSource::whatsApp);
    ASSERT_EQ(threads[2].messages.size(), 2u);
    EXPECT_EQ(threads[2].messages[0].id, "ios-wa-1");
    // In a one-to-one chat, incoming rows are labelled with the partner's name.
    EXPECT_EQ(threads[2].messages[0].senderLabel, "Jonas");
    EXPECT_EQ(threads[2].messages[0].timestamp, reference(700000000.5));
    EXPECT_EQ(threads[2].messages[1].senderLabel, "Me");
    EXPECT_EQ(threads[2].messages[1].body, "Moin zurück");
    // No chat session and no date: keyed by nothing, named by the fallback, dated at the reference date.
    EXPECT_EQ(threads[3].id, "ios-wa-");
    EXPECT_EQ(threads[3].title, "WhatsApp Chat");
    EXPECT_EQ(threads[3].lastTimestamp, iOSBackupRows::referenceDate());
}

TEST(iOSBackupSQLiteReader, ReadsOneThreadAloneAsTheFullReadsHaveIt) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    const iOSBackupSQLiteReader reader;
    auto all = reader.readIMessageAndSMSThreads(backup.path());
    const auto whatsApp = reader.readWhatsAppThreads(backup.path());
    all.insert(all.end(), whatsApp.begin(), whatsApp.end());
    // Four Messages threads and four WhatsApp threads.
    ASSERT_EQ(all.size(), 8u);
    // Reading each thread alone by id must give exactly the thread the full read produced,
    // messages and order included. This even holds for "ios-wa-", whose key is empty.
    for (const auto& thread : all) EXPECT_EQ(reader.readThread(backup.path(), thread.id), thread) << thread.id;
    // Refused: unknown keys, an SMS prefix with an empty key, an id without a prefix, an empty id,
    // and another platform's prefix.
    for (const char* unknown : {"ios-sms-nobody", "ios-wa-nobody", "ios-sms-", "chat123456", "", "android-sms-1"})
        EXPECT_FALSE(reader.readThread(backup.path(), unknown)) << unknown;
}

TEST(iOSBackupSQLiteReader, LinksLeadingOutOfTheBackupAreNotFollowed) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    const auto elsewhere = makeBackup(temp.path() / "elsewhere");
    const iOSBackupSQLiteReader reader;
    const std::string smsID = BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db");
    // The database, swapped for a link to another backup's copy: not read.
    fs::remove(backup.locationOf(smsID));
    // The database is replaced by a link into another backup. It is reported missing, not read and
    // not called damaged.
    fs::create_symlink(elsewhere.locationOf(smsID), backup.locationOf(smsID));
    EXPECT_EQ(errorOf([&] { reader.readIMessageAndSMSThreads(backup.path()); }), MobileCoreError::databaseMissing("sms.db"));
    // Manifest.db and Info.plist the same way; the backup is then no backup at all.
    for (const char* name : {"Manifest.db", "Info.plist"}) {
        // Both top-level files become links to another backup's copies.
        fs::remove(backup.path() / name);
        fs::create_symlink(elsewhere.path() / name, backup.path() / name);
    }
    // WhatsApp reading fails first on the manifest, since it is reached through the same lookup.
    EXPECT_EQ(errorOf([&] { reader.readWhatsAppThreads(backup.path()); }), MobileCoreError::databaseMissing("Manifest.db"));
    // With Info.plist now a link that leads out, the folder is no backup at all.
    EXPECT_FALSE(reader.inspectBackupDirectory(backup.path()));

    // Links that stay inside, and a backup folder reached through a link, still read.
    const auto inner = makeBackup(temp.path() / "inner");
    // The database is moved inside the same backup and a link is left where it was. A link that
    // stays inside is followed.
    fs::rename(inner.locationOf(smsID), inner.path() / "sms-copy.db");
    fs::create_symlink(inner.path() / "sms-copy.db", inner.locationOf(smsID));
    // The backup folder itself is reached through a link. Containment is judged against where the
    // folder resolves, so all four threads still read.
    fs::create_directory_symlink(inner.path(), temp.path() / "linked");
    EXPECT_EQ(reader.readIMessageAndSMSThreads(temp.path() / "linked").size(), 4u);
    EXPECT_TRUE(reader.inspectBackupDirectory(temp.path() / "linked"));
}

TEST(iOSBackupSQLiteReader, ResolvesHashedAndFlatLayouts) {
    TempDir temp;
    BackupFolder backup(temp.path() / "flat");
    backup.writeInfo("Flat", "U", "9.0", "2016-01-01T00:00:00Z");
    backup.createManifest();
    // flat=true stores sms.db directly under the backup folder instead of under a two-character
    // subfolder, and returns where it put it.
    const auto location = backup.addSMS("INSERT INTO message (ROWID, guid, text, date) VALUES (1, 'g', 'old', 1);",
                                        /*flat=*/true);
    const iOSBackupSQLiteReader reader;
    EXPECT_EQ(reader.resolveBackupFileURL(backup.path(), "HomeDomain", "Library/SMS/sms.db"), location);
    // .at throws if no thread or message came back, so a failure here shows as an exception.
    EXPECT_EQ(reader.readIMessageAndSMSThreads(backup.path()).at(0).messages.at(0).body, "old");

    const auto hashed = makeBackup(temp.path() / "hashed");
    const std::string id = BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db");
    // In the hashed layout a file lives at <backup>/<first two characters of the ID>/<ID>.
    EXPECT_EQ(reader.resolveBackupFileURL(hashed.path(), "HomeDomain", "Library/SMS/sms.db"),
              hashed.path() / id.substr(0, 2) / id);
}

TEST(iOSBackupSQLiteReader, BadBackupsGiveTheirErrors) {
    TempDir temp;
    const iOSBackupSQLiteReader reader;
    struct Case {
        const char* name;
        std::function<void(const BackupFolder&)> damage;
        MobileCoreError expected;
    };
    // Finds sms.db by recomputing its file ID, so damage reaches the copy the reader would open.
    const auto smsPath = [](const BackupFolder& b) {
        return b.locationOf(BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db"));
    };
    const Case cases[] = {
        {"no manifest", [](const BackupFolder& b) { fs::remove(b.path() / "Manifest.db"); },
         MobileCoreError::databaseMissing("Manifest.db")},
        {"manifest is a folder",
         [](const BackupFolder& b) { fs::remove(b.path() / "Manifest.db"); fs::create_directory(b.path() / "Manifest.db"); },
         MobileCoreError::databaseMissing("Manifest.db")},
        {"manifest not SQLite", [](const BackupFolder& b) { testing::writeFile(b.path() / "Manifest.db", std::string(5000, 'z')); },
         MobileCoreError::backupDamaged("Manifest.db")},
        {"manifest without relativePath",
         [](const BackupFolder& b) { fs::remove(b.path() / "Manifest.db"); testing::runSQL(b.path() / "Manifest.db", "CREATE TABLE Files (fileID TEXT, domain TEXT);"); },
         MobileCoreError::databaseMissing("Manifest.db query failed")},
        {"not in manifest", [](const BackupFolder& b) { testing::runSQL(b.path() / "Manifest.db", "DELETE FROM Files WHERE domain = 'HomeDomain';"); },
         MobileCoreError::databaseMissing("Library/SMS/sms.db")},
        {"NULL fileID", [](const BackupFolder& b) { testing::runSQL(b.path() / "Manifest.db", "UPDATE Files SET fileID = NULL WHERE domain = 'HomeDomain';"); },
         MobileCoreError::databaseMissing("Library/SMS/sms.db")},
        {"fileID leading outside",
         [](const BackupFolder& b) { testing::runSQL(b.path() / "Manifest.db", "UPDATE Files SET fileID = '../../../../../../../../../../../etc/hosts' WHERE domain = 'HomeDomain';"); },
         MobileCoreError::databaseMissing("Library/SMS/sms.db")},
        {"upper-case fileID",
         [](const BackupFolder& b) { testing::runSQL(b.path() / "Manifest.db", "UPDATE Files SET fileID = upper(fileID) WHERE domain = 'HomeDomain';"); },
         MobileCoreError::databaseMissing("Library/SMS/sms.db")},
        {"sms.db file missing", [&](const BackupFolder& b) { fs::remove(smsPath(b)); }, MobileCoreError::databaseMissing("sms.db")},
        // A file that is there but no whole database is damaged, not missing.
        {"sms.db not SQLite", [&](const BackupFolder& b) { testing::writeFile(smsPath(b), "SQLite format 2\0garbage"); },
         MobileCoreError::backupDamaged("sms.db")},
        {"sms.db cut inside its header", [&](const BackupFolder& b) { fs::resize_file(smsPath(b), 50); },
         MobileCoreError::backupDamaged("sms.db")},
        {"sms.db zeroed pages", [&](const BackupFolder& b) {
             // Keeps the first 4096 bytes and overwrites everything after them with 0xA5. The
             // header stays valid while the pages behind it are garbage.
             std::string bytes = *files::readAll(smsPath(b));
             std::fill(bytes.begin() + 4096, bytes.end(), '\xa5');
             testing::writeFile(smsPath(b), bytes);
         },
         MobileCoreError::backupDamaged("sms.db")},
        {"message without is_from_me",
         [&](const BackupFolder& b) { testing::runSQL(smsPath(b), "ALTER TABLE message DROP COLUMN is_from_me;"); },
         MobileCoreError::databaseMissing("sms.db schema mismatch")},
        {"no handle table", [&](const BackupFolder& b) { testing::runSQL(smsPath(b), "DROP TABLE handle;"); },
         MobileCoreError::databaseMissing("sms.db schema mismatch")},
        {"encrypted", [](const BackupFolder& b) {
             // Marks the backup encrypted and fills Manifest.db with non-SQLite bytes. The
             // expected error is backupEncrypted, not backupDamaged.
             b.writeManifestPlist(true);
             testing::writeFile(b.path() / "Manifest.db", std::string(4096, '\x5a'));  // ciphertext
         },
         MobileCoreError::backupEncrypted()},
    };
    // Each case gets its own numbered backup folder, so damage from one case never leaks into the
    // next.
    int index = 0;
    for (const auto& c : cases) {
        const auto backup = makeBackup(temp.path() / std::to_string(index++));
        c.damage(backup);
        const auto error = errorOf([&] { reader.readIMessageAndSMSThreads(backup.path()); });
        ASSERT_TRUE(error) << c.name;
        // On a mismatch, the English description of the error is printed next to the case name.
        EXPECT_EQ(*error, c.expected) << c.name << ": " << error->errorDescription(QuorLanguage::en);
    }

    // WhatsApp names its own database.
    const auto wa = makeBackup(temp.path() / "wa");
    // Drops a required column from the WhatsApp database, which is found under its app group
    // domain.
    testing::runSQL(wa.locationOf(BackupFolder::fileIDFor("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite")),
                    "ALTER TABLE ZWAMESSAGE DROP COLUMN ZISFROMME;");
    EXPECT_EQ(errorOf([&] { reader.readWhatsAppThreads(wa.path()); }),
              MobileCoreError::databaseMissing("ChatStorage.sqlite schema mismatch"));
    const auto noWa = makeBackup(temp.path() / "nowa");
    // Removing ChatStorage.sqlite's manifest row gives databaseMissing with the database's own
    // name.
    testing::runSQL(noWa.path() / "Manifest.db", "DELETE FROM Files WHERE relativePath = 'ChatStorage.sqlite';");
    EXPECT_EQ(errorOf([&] { reader.readWhatsAppThreads(noWa.path()); }),
              MobileCoreError::databaseMissing("ChatStorage.sqlite"));

    // Encrypted backups do not open the manifest for any operation.
    const auto encrypted = makeBackup(temp.path() / "enc");
    // The manifest database is still valid SQLite here. backupEncrypted is raised from
    // Manifest.plist alone, before Manifest.db is opened.
    encrypted.writeManifestPlist(true);
    EXPECT_EQ(errorOf([&] { reader.readWhatsAppThreads(encrypted.path()); }), MobileCoreError::backupEncrypted());
    // Camera-roll listing is refused the same way.
    EXPECT_EQ(errorOf([&] { reader.listCameraRollFiles(encrypted.path(), 5); }), MobileCoreError::backupEncrypted());
    // An encrypted backup is still found by inspection and flagged as encrypted.
    EXPECT_TRUE(reader.inspectBackupDirectory(encrypted.path())->isEncrypted);
}

TEST(iOSBackupSQLiteReader, TruncatedDatabaseFailsWithoutCrashing) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    // Many rows, so the table spans pages beyond the cut.
    std::string rows = "BEGIN;";
    // ROWIDs start at 10 to stay clear of the fixture's rows 1–9. The single BEGIN…COMMIT writes
    // all 2990 rows in one transaction.
    for (int i = 10; i < 3000; ++i) {
        rows += "INSERT INTO message (ROWID, guid, text, handle_id, date) VALUES (" + std::to_string(i) + ", 'x" +
                std::to_string(i) + "', 'row " + std::to_string(i) + " with some padding text', 1, " + std::to_string(i) + ");";
    }
    const auto sms = backup.locationOf(BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db"));
    testing::runSQL(sms, rows + "COMMIT;");
    // Cutting the file in half leaves a valid header but pages cut off. The reader must report
    // damage rather than crash or return partial threads.
    fs::resize_file(sms, fs::file_size(sms) / 2);
    const auto error = errorOf([&] { iOSBackupSQLiteReader().readIMessageAndSMSThreads(backup.path()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, MobileCoreError::backupDamaged("sms.db"));
    // Also fixes the English text users see for this error.
    EXPECT_EQ(error->errorDescription(QuorLanguage::en), "'sms.db' in this backup is damaged.");
}

TEST(iOSBackupSQLiteReader, ReadsADatabaseAnotherProgramHoldsLocked) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(backup.locationOf(BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db")).c_str(), &writer),
              SQLITE_OK);
    // Another connection holds an exclusive lock with an uncommitted update. The reader must still
    // return all four threads.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; UPDATE message SET guid = guid || 'x';", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(iOSBackupSQLiteReader().readIMessageAndSMSThreads(backup.path()).size(), 4u);
    // The rollback and close run even if the check above fails, since EXPECT_EQ does not stop the
    // test.
    sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST(iOSBackupSQLiteReader, ReadsFiftyMegabyteBodyWhole) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    // printf('%.*c', 50000000, 'x') repeats 'x' fifty million times; appending "END" gives
    // 50000003 bytes.
    testing::runSQL(backup.locationOf(BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db")),
                    "INSERT INTO message (ROWID, guid, text, handle_id, date) VALUES "
                    "(100, 'big', printf('%.*c', 50000000, 'x') || 'END', 1, 700000500);"
                    "INSERT INTO chat_message_join VALUES (1, 100, 0);");
    // Row 100 joins chat 1 with date 700000500, newer than the group's 700000300. That moves
    // +15550001 to threads[0], and the new row becomes its last message.
    const auto threads = iOSBackupSQLiteReader().readIMessageAndSMSThreads(backup.path());
    const auto& body = threads.at(0).messages.back().body;
    EXPECT_EQ(body.size(), 50000003u);
    EXPECT_TRUE(body.ends_with("xEND"));
}

TEST(iOSBackupSQLiteReader, InvalidUTF8IsRepaired) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    // The stored text is the bytes 0x41 0xFF 0x42, where 0xFF is not valid UTF-8.
    testing::runSQL(backup.locationOf(BackupFolder::fileIDFor("HomeDomain", "Library/SMS/sms.db")),
                    "INSERT INTO message (ROWID, guid, text, handle_id, date) VALUES (100, 'bad', CAST(x'41ff42' AS TEXT), 1, 1);");
    const auto threads = iOSBackupSQLiteReader().readIMessageAndSMSThreads(backup.path());
    bool found = false;
    // Every thread is searched, so the check does not depend on where the row's date of 1 sorts
    // it.
    for (const auto& thread : threads)
        for (const auto& message : thread.messages)
            if (message.id == "ios-sms-100") {
                found = true;
                // 0xFF becomes U+FFFD, encoded EF BF BD, between A and B. The literal is split so
                // B is not read as part of the hex escape.
                EXPECT_EQ(message.body, "A\xEF\xBF\xBD" "B");
            }
    EXPECT_TRUE(found);
}

// Every file below the folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> entries;
    // Compared before and after reading, this shows whether any file was added, removed, resized
    // or touched.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        entries[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    }
    return entries;
}

TEST(iOSBackupSQLiteReader, NeverWritesIntoTheBackup) {
    TempDir temp;
    const auto backup = makeBackup(temp.path() / "b");
    // Registers a camera-roll entry in the manifest so that listCameraRollFiles has one row to
    // return.
    backup.registerFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.HEIC",
                        BackupFolder::fileIDFor("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.HEIC"));
    const auto before = listing(backup.path());
    // Read-only for any user but root, which the check of the listing covers too.
    std::vector<fs::path> folders{backup.path()};
    for (const auto& entry : fs::recursive_directory_iterator(backup.path()))
        if (entry.is_directory()) folders.push_back(entry.path());
    // Owner read and execute still let the reader list and open files while refusing writes. The
    // superuser ignores this, so the listing comparison is what catches writes in that case.
    for (const auto& folder : folders) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    const iOSBackupSQLiteReader reader;
    EXPECT_EQ(reader.discoverBackups({backup.path()}).size(), 1u);
    EXPECT_EQ(reader.readIMessageAndSMSThreads(backup.path()).size(), 4u);
    EXPECT_EQ(reader.readWhatsAppThreads(backup.path()).size(), 4u);
    EXPECT_EQ(reader.listCameraRollFiles(backup.path(), 10).size(), 1u);

    // Write access is restored before comparing, so TempDir can remove the folder afterwards.
    for (const auto& folder : folders) fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(listing(backup.path()), before);
}

TEST(iOSBackupSQLiteReader, ListsNewestCameraRollFiles) {
    TempDir temp;
    BackupFolder backup(temp.path() / "b");
    backup.writeInfo("P", "U", "17.0", "2026-01-01T00:00:00Z");
    backup.createManifest();
    // Five photos and videos, each stored with a size equal to its name's length: "IMG_0005.PNG"
    // gives 12 bytes.
    for (const char* name : {"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.MOV", "IMG_0004.JPG", "IMG_0005.PNG"}) {
        const std::string path = std::string("Media/DCIM/100APPLE/") + name;
        const std::string id = BackupFolder::fileIDFor("CameraRollDomain", path);
        backup.registerFile("CameraRollDomain", path, id);
        testing::writeFile(backup.locationOf(id), std::string(std::strlen(name), 'p'));
    }
    // Flags value 2 marks a directory entry, which the listing leaves out.
    backup.registerFile("CameraRollDomain", "Media/DCIM/100APPLE", BackupFolder::fileIDFor("CameraRollDomain", "d"), 2);
    // Outside Media/DCIM, so it is not a camera-roll file.
    backup.registerFile("CameraRollDomain", "Media/PhotoData/Photos.sqlite", BackupFolder::fileIDFor("x", "y"));
    // The file ID leads out of the backup, so the entry is dropped.
    backup.registerFile("CameraRollDomain", "Media/DCIM/100APPLE/AAA.HEIC", "../../../../../../../../etc/passwd");
    // Registered in the manifest with no stored file; it is still listed, with size 0.
    backup.registerFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0008.HEIC", BackupFolder::fileIDFor("no", "file"));

    const iOSBackupSQLiteReader reader;
    const auto files = reader.listCameraRollFiles(backup.path(), 3);
    // Results run from the highest relative path down, and the limit of 3 keeps IMG_0008, IMG_0005
    // and IMG_0004.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "IMG_0008.HEIC");
    EXPECT_EQ(files[0].sizeBytes, 0);  // registered, but not in the backup
    EXPECT_EQ(files[1].name, "IMG_0005.PNG");
    // modifiedText holds the entry's relative path in the backup.
    EXPECT_EQ(files[1].modifiedText, "Media/DCIM/100APPLE/IMG_0005.PNG");
    EXPECT_EQ(files[1].sizeBytes, 12);
    const std::string id = BackupFolder::fileIDFor("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0005.PNG");
    EXPECT_EQ(files[1].remotePath, backup.locationOf(id).string());
    // The id is the resolved file location, the same string as remotePath.
    EXPECT_EQ(files[1].id, files[1].remotePath);
    EXPECT_FALSE(files[1].isDirectory);
    EXPECT_EQ(files[2].name, "IMG_0004.JPG");

    // Six entries: the five stored files plus IMG_0008. The directory, Photos.sqlite and the
    // path-climbing ID are left out.
    EXPECT_EQ(reader.listCameraRollFiles(backup.path(), 100).size(), 6u);  // the crafted id is left out
    // A negative limit gives an empty list.
    EXPECT_TRUE(reader.listCameraRollFiles(backup.path(), -1).empty());
    // A limit of 2^40 is accepted without overflow and returns everything.
    EXPECT_EQ(reader.listCameraRollFiles(backup.path(), std::int64_t{1} << 40).size(), 6u);

    // Without the flags column the listing comes back empty rather than throwing.
    testing::runSQL(backup.path() / "Manifest.db", "ALTER TABLE Files DROP COLUMN flags;");
    EXPECT_TRUE(reader.listCameraRollFiles(backup.path(), 3).empty());
    // The temp folder has no Manifest.db, so listing fails with databaseMissing rather than
    // returning an empty list.
    EXPECT_EQ(errorOf([&] { reader.listCameraRollFiles(temp.path(), 3); }), MobileCoreError::databaseMissing("Manifest.db"));
}

}  // namespace
}  // namespace corvane
