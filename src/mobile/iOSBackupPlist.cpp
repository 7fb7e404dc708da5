#include "mobile/iOSBackupPlist.hpp"

#include <plist/plist.h>

#include <memory>

#include "kit/foundation/Utf8.hpp"

namespace corvane {
namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The root dictionary, or nothing.
PlistPtr parseDictionary(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > iOSBackupPlist::maximumBytes) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    PlistPtr owned(root);
    if (!owned || plist_get_node_type(owned.get()) != PLIST_DICT) return nullptr;
    return owned;
}

std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    // By pointer and length: a string holding U+0000 makes libplist's copying getter abort.
    std::uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::nullopt;
    const std::string text(value, length);
    return utf8::isValid(text) ? text : utf8::repair(text);
}

}  // namespace

std::optional<iOSBackupPlist::Info> iOSBackupPlist::decodeInfo(std::string_view bytes) {
    const PlistPtr root = parseDictionary(bytes);
    if (!root) return std::nullopt;
    Info info;
    info.deviceName = stringValue(root.get(), "Device Name");
    info.displayName = stringValue(root.get(), "Display Name");
    info.uniqueIdentifier = stringValue(root.get(), "Unique Identifier");
    info.productVersion = stringValue(root.get(), "Product Version");
    if (plist_t date = plist_dict_get_item(root.get(), "Last Backup Date");
        date && plist_get_node_type(date) == PLIST_DATE) {
        std::int32_t seconds = 0, micros = 0;
        plist_get_date_val(date, &seconds, &micros);
        // Property-list dates count from 2001-01-01 00:00:00 UTC; 32-bit seconds always fit a TimePoint.
        info.lastBackupDate = TimePoint(std::chrono::seconds(978307200)) + std::chrono::seconds(seconds) +
                              std::chrono::microseconds(micros);
    }
    return info;
}

bool iOSBackupPlist::decodeIsEncrypted(std::string_view bytes) {
    const PlistPtr root = parseDictionary(bytes);
    if (!root) return false;
    plist_t node = plist_dict_get_item(root.get(), "IsEncrypted");
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

}  // namespace corvane
