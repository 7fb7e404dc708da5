// A backup's Info.plist and Manifest.plist come from the backup folder as they
// are: garbage, truncated or hostile bytes must never crash their readers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mobile/iOSBackupPlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto info = iOSBackupPlist::decodeInfo(bytes)) {
        (void)info->deviceName.value_or(info->displayName.value_or(""));
    }
    (void)iOSBackupPlist::decodeIsEncrypted(bytes);
    return 0;
}
