// An encrypted backup's keybag and each file's key record come from the
// backup folder as they are: any bytes must be refused or read, never crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mobile/iOSBackupKeybag.hpp"
#include "mobile/iOSBackupPlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto keybag = iOSBackupKeybag::parse(bytes)) {
        for (const auto& classKey : keybag->classKeys)
            if (classKey.wrappedKey.size() != 40) std::abort();
    }
    (void)iOSBackupPlist::decodeFileKey(bytes);
    (void)iOSBackupPlist::decodeManifestKeys(bytes);
    return 0;
}
