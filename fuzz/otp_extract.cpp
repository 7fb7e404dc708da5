// Feeds arbitrary bytes to the one-time-code extractor and, read as JSON, to every
// link record's decoder. Neither may crash, throw or read out of bounds; a decoded
// record must survive a round trip through its own JSON form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/models/ClipboardSyncEntry.hpp"
#include "core/models/CompanionPeer.hpp"
#include "core/models/DisplayTargetInfo.hpp"
#include "core/models/LinkFileTransferRecord.hpp"
#include "core/models/LinkModelsJson.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/models/LinkSharedFileItem.hpp"
#include "core/models/MirroredNotification.hpp"
#include "core/models/OTPExtractor.hpp"
#include "core/models/PairedDeviceRecord.hpp"

namespace {

using namespace corvane;

template <class T>
void decodeAndRoundTrip(const nlohmann::json& value) {
    if (auto record = T::fromJSON(value)) {
        // The parser accepts only UTF-8, so nothing is repaired on the way out and back.
        const auto again = linkjson::decode<T>(linkjson::serialize(record->toJSON(), false));
        if (!again || !(*again == *record)) std::abort();
    }
    (void)linkjson::decodeList<T>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto code = OTPExtractor::extract(text)) {
        if (code->size() < 4) std::abort();
    }

    if (const auto value = linkjson::parse(text)) {
        decodeAndRoundTrip<LinkSettings>(*value);
        decodeAndRoundTrip<WirelessDisplayConfig>(*value);
        decodeAndRoundTrip<DisplayTargetInfo>(*value);
        decodeAndRoundTrip<PairedDeviceRecord>(*value);
        decodeAndRoundTrip<ClipboardSyncEntry>(*value);
        decodeAndRoundTrip<MirroredNotification>(*value);
        decodeAndRoundTrip<LinkSharedFileItem>(*value);
        decodeAndRoundTrip<LinkFileTransferRecord>(*value);
        decodeAndRoundTrip<CompanionPeer>(*value);
    }
    return 0;
}
