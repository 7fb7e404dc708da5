#include "core/companion/files/CompanionUploadRequest.hpp"

#include "core/companion/CompanionRequestTarget.hpp"
#include "kit/foundation/FileNames.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// File systems take names of at most 255 bytes; this leaves room for a " (n)" of a free name.
constexpr std::size_t kMaxNameBytes = 240;
constexpr std::size_t kMaxKeptExtensionBytes = 16;

std::string decodedOrRaw(const std::string& value) { return percentDecode(value).value_or(value); }

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cutUTF8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

// A name short enough to be created, its extension kept when it is short.
std::string fittingName(const std::string& name) {
    if (name.size() <= kMaxNameBytes) return name;
    const auto dot = name.rfind('.');
    const std::string_view extension =
        dot != std::string::npos && name.size() - dot <= kMaxKeptExtensionBytes ? std::string_view(name).substr(dot) : "";
    return std::string(cutUTF8(name, kMaxNameBytes - extension.size())) + std::string(extension);
}

}  // namespace

std::variant<CompanionUploadRequest, CompanionUploadRequest::Refusal> CompanionUploadRequest::parse(
    const CompanionHTTPRequest& request) {
    // Without a length (a chunked body, say) the body's end is unknown; storing
    // what came with the head would lose the file while reporting success.
    const auto* length = request.header("content-length");
    if (!length || length->empty() || length->find_first_not_of("0123456789") != std::string::npos) {
        return Refusal::lengthMissing;
    }
    if (request.contentLength > maxBytes) return Refusal::tooLarge;

    CompanionUploadRequest upload;
    upload.expectedBytes = request.contentLength;
    const auto* name = request.header("x-corvane-filename");
    upload.fileName = fittingName(filenames::sanitize(name ? decodedOrRaw(*name) : std::string("phone-upload.bin")));
    const auto* sender = request.header("x-corvane-sender");
    upload.sender = sender ? decodedOrRaw(*sender) : request.clientDeviceName();
    if (const auto* digest = request.header("x-corvane-sha256")) {
        if (std::string expected = text::asciiLower(text::trim(*digest)); !expected.empty()) {
            upload.expectedSHA256 = std::move(expected);
        }
    }
    return upload;
}

}  // namespace corvane
