// The shape check that stands before libplist: it walks hostile binary and
// XML property lists without recursion and must finish on any bytes. What it
// accepts, libplist then reads (through the backup's plist readers).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mobile/iOSBackupPlist.hpp"
#include "mobile/iOSBackupPlistGuard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)iOSBackupPlistGuard::acceptsXML(bytes);
    if (iOSBackupPlistGuard::acceptsBinary(bytes)) (void)iOSBackupPlist::decodeInfo(bytes);
    return 0;
}
