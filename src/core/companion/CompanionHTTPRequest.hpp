#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvane {

// One request head as the companion server understood it.
struct CompanionHTTPRequest {
    std::string method;                             // upper-cased
    std::string rawTarget;                          // as received
    std::string path;                               // percent-decoded
    std::map<std::string, std::string> queryItems;  // names lower-cased, values decoded
    std::map<std::string, std::string> headers;     // names lower-cased, names and values trimmed of blanks
    std::int64_t contentLength = 0;                 // 0 when absent, unparsable or negative

    // How the head says where the body ends.
    enum class BodyFraming {
        none,            // neither Content-Length nor Transfer-Encoding
        length,          // one Content-Length
        lengthTooLarge,  // one Content-Length of digits that do not fit 63 bits
        chunked,         // Transfer-Encoding alone: the length is not known in advance
        ambiguous,       // several Content-Length fields, or one with Transfer-Encoding
    };
    BodyFraming bodyFraming = BodyFraming::none;

    // The session token from "x-corvane-token", a bearer "authorization" or the "token" query item.
    std::optional<std::string> suppliedToken() const;
    // The pairing PIN from "x-corvane-pin" or the "pin" query item.
    std::optional<std::string> suppliedPIN() const;
    // What to call the sender: the decoded "x-corvane-device", else a name guessed from the user agent.
    std::string clientDeviceName() const;
    // What the sender runs on, guessed from the user agent ("Web" when unknown).
    std::string clientPlatform() const;

    // The header's value, or nothing when the request has no such header (`name` lower-case).
    const std::string* header(const std::string& name) const;
    const std::string* queryItem(const std::string& name) const;

    friend bool operator==(const CompanionHTTPRequest&, const CompanionHTTPRequest&) = default;
};

}  // namespace corvane
