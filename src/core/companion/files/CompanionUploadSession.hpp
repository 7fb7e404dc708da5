#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "kit/app/QuorChecksum.hpp"

namespace corvane {

// One upload on its way to disk: a hidden temporary file in the download
// folder, written piece by piece while SHA-256 runs over the same bytes.
// Unless `keepAs` has moved it to its final name, the temporary file is
// removed when the session ends, whatever ended it (an error answer, a reset
// connection, the server stopping).
class CompanionUploadSession {
public:
    // Creates the folder (with its parents) and the temporary file; throws std::system_error.
    explicit CompanionUploadSession(const std::filesystem::path& directory);
    ~CompanionUploadSession();
    CompanionUploadSession(const CompanionUploadSession&) = delete;
    CompanionUploadSession& operator=(const CompanionUploadSession&) = delete;

    // Writes all of `bytes` and hashes them; the error of a failed write.
    std::error_code write(std::string_view bytes);
    std::int64_t receivedBytes() const { return receivedBytes_; }
    // Closes the file; the error when the last data could not be stored.
    std::error_code close();
    // The digest of everything written, as 64 lower-case hex digits.
    std::string finishDigest();
    // Moves the file to `fileName` in the folder, or the next free "name (n).ext",
    // never replacing anything; returns where it went. Throws std::system_error.
    std::filesystem::path keepAs(std::string_view fileName);

    // Removes what sessions of a process that ended without cleaning up (killed,
    // crashed) left in `directory`: files named as sessions name them, that are
    // regular files of this user and older than `olderThan`. Nothing else is
    // touched. Returns how many were removed.
    static std::size_t removeLeftovers(const std::filesystem::path& directory,
                                       std::chrono::system_clock::time_point olderThan);
    // When this process started; its own sessions are all younger.
    static std::chrono::system_clock::time_point processStart();

private:

    std::filesystem::path directory_;
    std::filesystem::path tempPath_;
    int fd_ = -1;
    QuorChecksum::Sha256 hasher_;
    std::int64_t receivedBytes_ = 0;
    bool kept_ = false;
};

}  // namespace corvane
