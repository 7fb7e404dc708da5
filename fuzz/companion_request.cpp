// Feeds arbitrary request heads through everything the companion server does
// with one before a handler runs: parse, route, credentials, client identity,
// the authorization rule, and the target's own URL parse.

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    return 0;
}
