// libimobiledevice output that is garbage or not UTF-8 must never crash the
// iOS parsers, and what they return must encode as JSON.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mobile/iOSParsers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)nlohmann::json(iOSParsers::parseDeviceList(text)).dump();
    (void)nlohmann::json(iOSParsers::parseKeyValueLines(text)).dump();
    for (const auto& app : iOSParsers::parseAppList(text))
        (void)nlohmann::json({app.bundleOrPackageID, app.displayName}).dump();
    return 0;
}
