/*
 * Checks the encrypted-backup path from key derivation up to reading messages. The stepwise
 * PBKDF2, key unwrap and CBC decryption in iOSBackupCrypto are compared with OpenSSL's one-call
 * functions from the fixture's crypt helpers. Keybag parsing is tried on whole, cut and malformed
 * record streams. The remaining tests build a locked backup with EncryptedBackupFolder, unlock it
 * through iOSBackupKeys and read it with iOSBackupSQLiteReader. They check results, the errors
 * raised for wrong passwords, damaged keybags and missing classes, progress reports and
 * cancellation, and that reading leaves every file on disk unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/iOSBackupCrypto.hpp"
#include "mobile/iOSBackupKeybag.hpp"
#include "mobile/iOSBackupKeys.hpp"
#include "mobile/iOSBackupSQLiteReader.hpp"
#include "mobile/iOSBackupFixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::EncryptedBackupFolder;
namespace crypt = testing::crypt;

// Rows for the SMS schema: one handle and one chat, and two messages joined to that chat, the
// first received and the second sent. The second body ends in a non-ASCII emoji, so a byte-exact
// comparison shows the text survives decryption unchanged.
const char* smsRows = R"SQL(
INSERT INTO handle (ROWID, id) VALUES (1, '+15550001');
INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'c1', '+15550001');
INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES
  (1, 'a', 'Secret hello', 1, 700000000, 0), (2, 'b', 'Secret reply 🔐', 0, 700000060, 1);
INSERT INTO chat_message_join VALUES (1, 1, 0), (1, 2, 0);
)SQL";

// Runs `body` and returns the MobileCoreError it throws, or nullopt if it returns normally. Other
// exception types are not caught and reach the test framework.
template <typename F>
std::optional<MobileCoreError> errorOf(F&& body) {
    try {
        body();
    } catch (const MobileCoreError& error) {
        return error;
    }
    return std::nullopt;
}

// Every file below a folder with its bytes, to show that reading wrote nothing.
std::map<fs::path, std::string> contentsOf(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    // Directories are recorded with an empty string, so a folder that is created or removed also
    // changes the map, not only changed file bytes.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        contents[entry.path()] = entry.is_regular_file() ? files::readAll(entry.path()).value() : "";
    return contents;
}

TEST(iOSBackupCrypto, DerivesWhatOpenSSLDerivesInSteps) {
    struct Case {
        iOSBackupCrypto::Digest digest;
        const EVP_MD* md;
        std::string password;
        std::uint32_t rounds;
    };
    const std::string longPassword(100, 'p');  // longer than a hash block: hashed first
    // The cases cover a single round, a count that spans more than one progress step with a
    // remainder, a password longer than a hash block, and an empty password, under both digests.
    const Case cases[] = {
        {iOSBackupCrypto::Digest::sha256, EVP_sha256(), "correct horse", 1},
        {iOSBackupCrypto::Digest::sha256, EVP_sha256(), "correct horse", iOSBackupCrypto::roundsPerStep + 7},
        {iOSBackupCrypto::Digest::sha1, EVP_sha1(), longPassword, 1000},
        {iOSBackupCrypto::Digest::sha1, EVP_sha1(), "", 3},
    };
    const std::string salt = "salt of twenty bytes";
    for (const auto& c : cases) {
        std::vector<std::uint64_t> reported;
        const auto key = iOSBackupCrypto::pbkdf2(c.digest, c.password, salt, c.rounds, [&](std::uint64_t done) {
            reported.push_back(done);
            return true;
        });
        ASSERT_TRUE(key);
        EXPECT_EQ(*key, crypt::pbkdf2(c.md, c.password, salt, static_cast<int>(c.rounds))) << c.rounds;
        ASSERT_FALSE(reported.empty());
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        // The last report must equal the round count, doubled for the SHA-1 cases: 1000 SHA-1
        // rounds must end at 2000, while 1 SHA-256 round ends at 1.
        EXPECT_EQ(reported.back(), c.rounds * (c.digest == iOSBackupCrypto::Digest::sha1 ? 2u : 1u));
    }
    // A stop after the first step ends the derivation.
    int calls = 0;
    // The callback returns `++calls < 1`, so its first call already returns false; a stop is
    // expected to give an empty result and no further calls.
    EXPECT_FALSE(iOSBackupCrypto::pbkdf2(iOSBackupCrypto::Digest::sha256, "pw", salt,
                                         3 * iOSBackupCrypto::roundsPerStep, [&](std::uint64_t) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
}

TEST(iOSBackupCrypto, UnwrapsAndDecrypts) {
    const std::string kek = crypt::randomBytes(32), key = crypt::randomBytes(32);
    // AES key wrap adds 8 bytes, so the 32-byte key wraps to 40 bytes; a 39-byte prefix and a
    // 16-byte key-encryption key must both be refused, as must a different random key.
    const std::string wrapped = crypt::wrap(kek, key);
    EXPECT_EQ(iOSBackupCrypto::unwrapKey(kek, wrapped), key);
    EXPECT_FALSE(iOSBackupCrypto::unwrapKey(crypt::randomBytes(32), wrapped));
    EXPECT_FALSE(iOSBackupCrypto::unwrapKey(kek, wrapped.substr(0, 39)));
    EXPECT_FALSE(iOSBackupCrypto::unwrapKey(kek.substr(0, 16), wrapped));
    // CBC with PKCS#7 padding always adds 1 to 16 bytes, so 0 gives 16 bytes of ciphertext and 16
    // gives 32; decryption must report the unpadded size.
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 4096u}) {
        const std::string plain = crypt::randomBytes(length);
        std::string data = crypt::encrypt(key, plain);
        const auto size = iOSBackupCrypto::decryptInPlace(key, reinterpret_cast<unsigned char*>(data.data()), data.size());
        ASSERT_TRUE(size) << length;
        EXPECT_EQ(data.substr(0, *size), plain) << length;
    }
    // 17 bytes is not a whole number of 16-byte blocks, so decryption must fail.
    std::string ragged(17, 'x');
    EXPECT_FALSE(iOSBackupCrypto::decryptInPlace(key, reinterpret_cast<unsigned char*>(ragged.data()), ragged.size()));
}

TEST(iOSBackupKeybag, ReadsSaltsRoundsAndClassKeys) {
    testing::TempDir temp;
    // Different round counts for the password stage (7) and the second stage (5) show that each
    // field is read from its own record.
    EncryptedBackupFolder backup(temp.path() / "b", temp.path() / "staging", {.passwordRounds = 7, .rounds = 5});
    const std::string bytes = backup.keybag();
    const auto keybag = iOSBackupKeybag::parse(bytes);
    ASSERT_TRUE(keybag);
    EXPECT_EQ(keybag->iterations, 5u);
    EXPECT_EQ(keybag->passwordIterations, 7u);
    EXPECT_EQ(keybag->salt.size(), 20u);
    EXPECT_EQ(keybag->passwordSalt.size(), 20u);
    // The default options give 11 classes, written in class order, so index 0 is class 1 and index
    // 10 holds a 40-byte wrapped key.
    ASSERT_EQ(keybag->classKeys.size(), 11u);
    EXPECT_EQ(keybag->classKeys[0].protectionClass, 1u);
    EXPECT_EQ(keybag->classKeys[0].wrap, 3u);
    EXPECT_EQ(keybag->classKeys[10].wrappedKey.size(), 40u);
    // Cut anywhere, the records are refused or read whole, never read past their end.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const auto part = iOSBackupKeybag::parse(bytes.substr(0, cut));
        if (part) {
            EXPECT_LE(part->classKeys.size(), 11u);
        }
    }
    // One byte short cuts into the last wrapped key, which must be refused rather than read short.
    EXPECT_FALSE(iOSBackupKeybag::parse(bytes.substr(0, bytes.size() - 1)));
    // Salt and rounds alone, with no class records, are refused.
    EXPECT_FALSE(iOSBackupKeybag::parse(crypt::record("SALT", "s") + crypt::record("ITER", crypt::number(1))));
    // A class record whose wrapped key is not a whole wrapped key is refused.
    EXPECT_FALSE(iOSBackupKeybag::parse(crypt::record("SALT", "s") + crypt::record("ITER", crypt::number(1)) +
                                        crypt::record("UUID", "k") + crypt::record("UUID", "c") +
                                        crypt::record("CLAS", crypt::number(3)) + crypt::record("WPKY", "short")));
}

// `temp` is declared before `backup` so it is built first; the backup's constructor takes its
// paths from `temp`.
struct LockedBackup {
    testing::TempDir temp;
    EncryptedBackupFolder backup;

    // Passing `seal` as false leaves the backup unsealed, so a test can seal it with its own
    // keybag bytes.
    explicit LockedBackup(EncryptedBackupFolder::Options options = {}, bool seal = true)
        : backup(temp.path() / "backup", temp.path() / "staging", std::move(options)) {
        backup.addSMS(smsRows);
        if (seal) backup.seal();
    }
    iOSBackupSQLiteReader reader(const std::string& password) const {
        // unlock derives the keys at once, so a wrong password or damaged keybag throws here,
        // before any read.
        return iOSBackupSQLiteReader(std::make_shared<const iOSBackupKeys>(iOSBackupKeys::unlock(backup.path(), password)));
    }
};

TEST(iOSBackupEncryption, ReadsMessagesWithThePassword) {
    LockedBackup locked;
    // Snapshot of the whole temporary tree, staging included, to compare after reading.
    const auto before = contentsOf(locked.temp.path());
    const auto threads = locked.reader("correct horse").readIMessageAndSMSThreads(locked.backup.path());
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].messageCount, 2);
    EXPECT_EQ(threads[0].messages[1].body, "Secret reply 🔐");
    // Decrypted databases stay in memory: the backup and its surroundings are unchanged.
    EXPECT_EQ(contentsOf(locked.temp.path()), before);

    // Without keys the backup stays refused; WhatsApp is absent, not undecryptable.
    EXPECT_EQ(errorOf([&] { iOSBackupSQLiteReader().readIMessageAndSMSThreads(locked.backup.path()); })->kind(),
              MobileCoreError::Kind::backupEncrypted);
    EXPECT_EQ(errorOf([&] { locked.reader("correct horse").readWhatsAppThreads(locked.backup.path()); })->kind(),
              MobileCoreError::Kind::databaseMissing);
}

TEST(iOSBackupEncryption, RefusesWrongPasswordsDamagedKeybagsAndMissingClasses) {
    LockedBackup locked;
    // Building the reader is enough to run unlock, which throws for the wrong password.
    const auto wrong = errorOf([&] { locked.reader("wrong horse"); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(*wrong, MobileCoreError::wrongPassword());
    EXPECT_EQ(wrong->errorDescription(QuorLanguage::en), "The backup password is not correct.");
    EXPECT_EQ(wrong->errorDescription(QuorLanguage::tr), "Yedek parolası doğru değil.");

    LockedBackup damaged({}, false);
    // The keybag is cut to its first 150 bytes, which unlock must report as a damaged
    // BackupKeyBag.
    damaged.backup.seal(damaged.backup.keybag().substr(0, 150));
    EXPECT_EQ(errorOf([&] { damaged.reader("correct horse"); }), MobileCoreError::backupDamaged("BackupKeyBag"));

    // sms.db is of class 3, which this keybag lacks.
    LockedBackup missingClass({.classes = {1, 2, 4, 5}});
    // Class 4 is present, so Manifest.db unlocks; only sms.db, added under class 3, has a key
    // wrapped under a key the keybag does not hold.
    const auto reader = missingClass.reader("correct horse");
    EXPECT_EQ(errorOf([&] { reader.readIMessageAndSMSThreads(missingClass.backup.path()); }),
              MobileCoreError::backupDamaged("sms.db"));
}

TEST(iOSBackupEncryption, ReportsProgressAndStops) {
    // Password rounds of two whole steps should give several reports before the final 100.
    LockedBackup locked({.passwordRounds = 2 * iOSBackupCrypto::roundsPerStep, .rounds = 1000});
    std::vector<int> percents;
    iOSBackupKeys::unlock(locked.backup.path(), "correct horse", [&](int percent) {
        percents.push_back(percent);
        return true;
    });
    ASSERT_GE(percents.size(), 3u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_LT(percents.front(), 100);

    try {
        // A callback that refuses at once must end unlock with a cancelled process error;
        // returning normally fails the test.
        iOSBackupKeys::unlock(locked.backup.path(), "correct horse", [](int) { return false; });
        FAIL() << "not stopped";
    } catch (const QuorProcessError& error) {
        EXPECT_EQ(error.kind(), QuorProcessError::Kind::cancelled);
    }
}

}  // namespace
}  // namespace corvane
