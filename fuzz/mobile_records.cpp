// Stored mobile records (snapshot message files, device lists) are read back
// without ever throwing, whatever the JSON holds; what decodes encodes again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mobile/MobileCoreModels.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) return 0;
    const auto each = [](const nlohmann::json& item) {
        if (const auto device = UnifiedMobileDevice::fromJSON(item)) (void)device->toJSON().dump();
        if (const auto message = MobileMessageItem::fromJSON(item)) (void)message->toJSON().dump();
        if (const auto call = MobileCallRecord::fromJSON(item)) (void)call->toJSON().dump();
        if (const auto snapshot = MobileBackupSnapshot::fromJSON(item)) (void)snapshot->toJSON().dump();
    };
    if (value.is_array())
        for (const auto& item : value) each(item);
    else
        each(value);
    return 0;
}
