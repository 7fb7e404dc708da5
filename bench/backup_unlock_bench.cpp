// Unlocking an encrypted backup whose keybag asks for the rounds current phones
// use (PBKDF2-HMAC-SHA256 10,000,000 times, then PBKDF2-HMAC-SHA1 10,000 times),
// against the `openssl kdf` command deriving the same two keys in the same run.
// Prints both times and their ratio (goal: at most 1.1). Usage:
//   bench_backup_unlock [SHA256_ROUNDS [SHA1_ROUNDS]]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/process/QuorBinaryLocator.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/iOSBackupCrypto.hpp"
#include "mobile/iOSBackupKeybag.hpp"
#include "mobile/iOSBackupKeys.hpp"
#include "mobile/iOSBackupFixture.hpp"

namespace {

using namespace corvane;
namespace crypt = testing::crypt;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `openssl kdf` for one PBKDF2 key; the password and salt go in as hex.
std::string opensslKey(const char* digest, const std::string& password, const std::string& salt,
                       std::uint32_t rounds) {
    static const auto openssl = QuorBinaryLocator::locate("openssl", std::nullopt, {});
    if (!openssl) {
        std::fprintf(stderr, "openssl not found\n");
        std::exit(1);
    }
    QuorProcessRequest request;
    request.executable = *openssl;
    request.arguments = {"kdf", "-keylen", "32", "-kdfopt", std::string("digest:") + digest, "-kdfopt",
                         "hexpass:" + crypt::hex(password), "-kdfopt", "hexsalt:" + crypt::hex(salt), "-kdfopt",
                         "iter:" + std::to_string(rounds), "PBKDF2"};
    const auto result = QuorProcessRunner::run(request);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "openssl kdf failed: %s\n", result.stderrString().c_str());
        std::exit(1);
    }
    std::string key;
    for (const char c : result.stdoutString())
        if (std::isxdigit(static_cast<unsigned char>(c))) key += static_cast<char>(std::tolower(c));
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t passwordRounds = argc > 1 ? static_cast<std::uint32_t>(std::stoul(argv[1])) : 10'000'000;
    const std::uint32_t rounds = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 10'000;
    const std::string password = "correct horse battery staple";

    // The keybag is written with a cheap derivation, then made to ask for the real rounds:
    // unlocking then derives the full cost and fails only at the unwrapping, which costs nothing.
    iOSBackupKeybag keybag;
    keybag.salt = crypt::randomBytes(20);
    keybag.passwordSalt = crypt::randomBytes(20);
    keybag.iterations = rounds;
    keybag.passwordIterations = passwordRounds;
    keybag.classKeys.push_back({3, iOSBackupKeybag::wrappedByPassword, crypt::randomBytes(40)});

    auto start = Clock::now();
    const auto stretched = iOSBackupCrypto::pbkdf2(iOSBackupCrypto::Digest::sha256, password, keybag.passwordSalt,
                                                   passwordRounds);
    const auto key = iOSBackupCrypto::pbkdf2(iOSBackupCrypto::Digest::sha1, *stretched, keybag.salt, rounds);
    const double derive = secondsSince(start);

    start = Clock::now();
    int percents = 0;
    try {
        iOSBackupKeys::unlock(keybag, std::string(44, '\0'), password, [&](int) {
            ++percents;
            return true;
        });
    } catch (const std::exception&) {
        // The random class key does not unwrap: expected.
    }
    const double unlock = secondsSince(start);

    start = Clock::now();
    const std::string referenceStretched = opensslKey("SHA256", password, keybag.passwordSalt, passwordRounds);
    std::string stretchedBytes;
    for (std::size_t i = 0; i + 1 < referenceStretched.size(); i += 2)
        stretchedBytes += static_cast<char>(std::stoi(referenceStretched.substr(i, 2), nullptr, 16));
    const std::string referenceKey = opensslKey("SHA1", stretchedBytes, keybag.salt, rounds);
    const double reference = secondsSince(start);

    if (crypt::hex(*stretched) != referenceStretched || crypt::hex(*key) != referenceKey) {
        std::fprintf(stderr, "keys differ from openssl kdf\n");
        return 1;
    }
    std::printf("rounds: SHA-256 %u, SHA-1 %u\n", passwordRounds, rounds);
    std::printf("corvane derivation      %.3f s\n", derive);
    std::printf("corvane unlock          %.3f s (%d progress reports)\n", unlock, percents);
    std::printf("openssl kdf (2 runs)    %.3f s\n", reference);
    std::printf("ratio unlock/openssl    %.3f (goal <= 1.1)\n", unlock / reference);
    return 0;
}
