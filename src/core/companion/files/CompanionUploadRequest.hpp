#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/companion/CompanionHTTPRequest.hpp"

namespace corvane {

// What the head of POST "/api/v1/upload" says about the file that follows.
struct CompanionUploadRequest {
    static constexpr std::int64_t maxBytes = 2'147'483'648;  // 2 GiB

    std::string fileName;                   // safe: a single name inside the download folder
    std::string sender;                     // decoded "x-corvane-sender", else the device name; not trimmed
    std::optional<std::string> expectedSHA256;  // lower-cased; any text, so a malformed one never matches
    std::int64_t expectedBytes = 0;

    // Refusals decided by the head alone, before any body byte is read.
    enum class Refusal {
        tooLarge,       // more than 2 GiB declared
        lengthMissing,  // no plain decimal Content-Length: the body's end would be unknown
    };

    static std::variant<CompanionUploadRequest, Refusal> parse(const CompanionHTTPRequest& request);

    friend bool operator==(const CompanionUploadRequest&, const CompanionUploadRequest&) = default;
};

}  // namespace corvane
