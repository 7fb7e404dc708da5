#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::QuorChecksum {

// SHA-256 over bytes that arrive in pieces (an upload, a file read in chunks).
// Throws std::system_error when the crypto library offers no SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // 64 lower-case hex digits over everything given to update(); call once.
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// SHA-256 of `bytes` as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

// SHA-256 of a file's contents as 64 lower-case hex digits, read in chunks of
// at most `chunkSize` bytes (at least 1). Throws std::system_error when the
// file cannot be opened or read. Blocking: call it off the UI thread.
std::string sha256(const std::filesystem::path& file, std::size_t chunkSize = 1024 * 1024);

}  // namespace corvane::QuorChecksum
