// Feeds arbitrary bytes through what the companion server reads from phones
// for the file bridge and the remote: the upload rules over a parsed request
// head (size, length, name, sender, digest), and the remote action body.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/companion/CompanionHTTPParser.hpp"
#include "core/companion/remote/CompanionRemotePost.hpp"
#include "core/companion/files/CompanionUploadRequest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)CompanionRemotePost::parse(bytes, "Fuzzer");
    const auto request = CompanionHTTPParser::parse(bytes);
    if (!request) return 0;
    const auto upload = CompanionUploadRequest::parse(*request);
    if (const auto* accepted = std::get_if<CompanionUploadRequest>(&upload)) {
        // The name must stay one creatable name inside the folder.
        if (accepted->fileName.empty() || accepted->fileName.size() > 255 ||
            accepted->fileName.find('/') != std::string::npos || accepted->fileName == "." ||
            accepted->fileName == "..") {
            __builtin_trap();
        }
    }
    return 0;
}
