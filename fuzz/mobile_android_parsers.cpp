// adb output that is garbage, truncated, huge or not UTF-8 must never crash the
// mobile core's Android parsers, and what they return must encode as JSON.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mobile/AndroidParsers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TimePoint now{};

    for (const auto& device : AndroidParsers::parseADBDevices(text)) (void)nlohmann::json(device.serial).dump();
    (void)AndroidParsers::parseBatteryDump(text);
    (void)AndroidParsers::parseDFKilobytes(text);
    // The first line doubles as the folder the listing belongs to.
    const auto lineEnd = text.find('\n');
    const auto folder = text.substr(0, lineEnd == std::string_view::npos ? text.size() : lineEnd);
    for (const auto& entry : AndroidParsers::parseRemoteLS(text, folder)) (void)nlohmann::json(entry.remotePath).dump();
    for (const auto& app : AndroidParsers::parseInstalledPackages(text)) (void)nlohmann::json(app.displayName).dump();
    for (const auto& item : AndroidParsers::parseContentQuerySMS(text, now)) (void)item.toJSON().dump();
    for (const auto& call : AndroidParsers::parseContentQueryCallLog(text, now)) (void)call.toJSON().dump();
    (void)AndroidParsers::extractKeyValuePairs(text);
    return 0;
}
