// Feeds arbitrary request heads through everything the companion server does
// with one before a handler runs: parse, route, credentials, client identity,
// the authorization rule, the target's own URL parse, and a download's Range field.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/companion/files/CompanionByteRange.hpp"
#include "core/companion/CompanionHTTPParser.hpp"
#include "core/companion/CompanionRequestTarget.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto request = CompanionHTTPParser::parse(bytes);
    if (!request) return 0;
    const auto route = CompanionHTTPParser::route(*request);
    (void)request->suppliedToken();
    (void)request->suppliedPIN();
    (void)request->clientDeviceName();
    (void)request->clientPlatform();
    (void)CompanionHTTPParser::isAuthorized(*request, route, true, "123456", "0123456789abcdef01234567");
    (void)CompanionRequestTarget::parse(request->rawTarget);
    (void)percentDecode(request->rawTarget);
    if (const auto* range = request->header("range")) {
        for (const std::uint64_t fileSize : {std::uint64_t{0}, std::uint64_t{1000}, ~std::uint64_t{0}}) {
            const auto selected = CompanionByteRange::select(*range, fileSize);
            if (selected.kind == CompanionByteRange::Kind::part &&
                (selected.length == 0 || selected.first + selected.length > fileSize)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
