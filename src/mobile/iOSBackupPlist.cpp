/*
 * Reads the backup's property lists through libplist and pulls typed values out of them. Every
 * decoder runs its bytes through parseDictionary, which bounds the size and lets
 * iOSBackupPlistGuard vet the shape. It then hands back an owning pointer to the root dictionary,
 * freed when that pointer goes out of scope. Small helpers each read one node and return nothing
 * for a node of the wrong type, so a key of the wrong type reads as absent.
 */
#include "mobile/iOSBackupPlist.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "kit/foundation/Files.hpp"
#include "mobile/iOSBackupPath.hpp"
#include "kit/foundation/Utf8.hpp"
#include "mobile/iOSBackupPlistGuard.hpp"

namespace corvane {
namespace {

// Lets unique_ptr release libplist trees with plist_free.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The root dictionary, or nothing.
PlistPtr parseDictionary(std::string_view bytes) {
    // Empty input, or input over maximumBytes, is refused before any parsing; the size limit also
    // keeps the length within the uint32_t passed to libplist below.
    if (bytes.empty() || bytes.size() > iOSBackupPlist::maximumBytes) return nullptr;
    // A list nested too deep or expanding too far would crash or stall libplist: it is damaged.
    if (!iOSBackupPlistGuard::accepts(bytes)) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    PlistPtr owned(root);
    // A parse failure leaves root null; a root of any other type is freed by owned on return.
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
    // Invalid UTF-8 is repaired rather than refused, so the text still comes back, as valid UTF-8.
    return utf8::isValid(text) ? text : utf8::repair(text);
}

std::optional<std::string> dataValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_DATA) return std::nullopt;
    std::uint64_t length = 0;
    const char* value = plist_get_data_ptr(node, &length);
    // A data node with no pointer reads as empty data, not as absent.
    return value ? std::string(value, length) : std::string();
}

// The archive's object that a UID node refers to.
// A date node's time. libplist hands out dates as 32-bit seconds since 2001, which
// wrap after 2069 and before 1933; its XML form is written from the full value, so
// whole seconds come from there and the exact 32-bit value only where the two agree.
std::optional<TimePoint> dateValue(plist_t node) {
    char* xml = nullptr;
    std::uint32_t length = 0;
    // libplist allocates the XML text, which is released with free below once the date text has
    // been parsed out of it.
    plist_to_xml(node, &xml, &length);
    if (!xml) return std::nullopt;
    const std::string_view text(xml, length);
    const auto open = text.find("<date>");
    const auto close = text.find("</date>");
    std::optional<TimePoint> whole;
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        whole = isodate::parse(text.substr(open + 6, close - open - 6));
    std::free(xml);
    if (!whole) return std::nullopt;
    std::int32_t seconds = 0, micros = 0;
    plist_get_date_val(node, &seconds, &micros);
    // Property-list dates count from 2001-01-01 00:00:00 UTC.
    const TimePoint exact = TimePoint(std::chrono::seconds(978307200)) + std::chrono::seconds(seconds);
    // When the 32-bit seconds agree with the XML's whole seconds, they are kept and the
    // microseconds added; otherwise the wrapped value is dropped and the whole seconds stand.
    return exact == *whole ? exact + std::chrono::microseconds(micros) : *whole;
}

// Resolves a UID to its entry in the archive's $objects array; a node that is not a UID, or an
// index past the end, gives null.
plist_t archivedObject(plist_t objects, plist_t uid) {
    if (!uid || plist_get_node_type(uid) != PLIST_UID) return nullptr;
    std::uint64_t index = 0;
    plist_get_uid_val(uid, &index);
    if (index >= plist_array_get_size(objects)) return nullptr;
    return plist_array_get_item(objects, static_cast<std::uint32_t>(index));
}

}  // namespace

std::optional<std::string> iOSBackupPlist::readFile(const std::filesystem::path& folder, const char* name) {
    const auto file = iOSBackupPath::inside(folder, name);
    if (!file) return std::nullopt;
    std::error_code ec;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    const auto size = std::filesystem::file_size(*file, ec);
    if (ec || size > maximumBytes) return std::nullopt;
    return files::readAll(*file);
}

std::optional<iOSBackupPlist::Info> iOSBackupPlist::decodeInfo(std::string_view bytes) {
    const PlistPtr root = parseDictionary(bytes);
    if (!root) return std::nullopt;
    Info info;
    info.deviceName = stringValue(root.get(), "Device Name");
    info.displayName = stringValue(root.get(), "Display Name");
    info.uniqueIdentifier = stringValue(root.get(), "Unique Identifier");
    info.productVersion = stringValue(root.get(), "Product Version");
    // A Last Backup Date of another type stays absent, as the string keys do.
    if (plist_t date = plist_dict_get_item(root.get(), "Last Backup Date");
        date && plist_get_node_type(date) == PLIST_DATE)
        info.lastBackupDate = dateValue(date);
    return info;
}

std::optional<iOSBackupPlist::ManifestKeys> iOSBackupPlist::decodeManifestKeys(std::string_view bytes) {
    const PlistPtr root = parseDictionary(bytes);
    if (!root) return std::nullopt;
    auto keybag = dataValue(plist_dict_get_item(root.get(), "BackupKeyBag"));
    auto manifestKey = dataValue(plist_dict_get_item(root.get(), "ManifestKey"));
    if (!keybag || !manifestKey) return std::nullopt;
    return ManifestKeys{std::move(*keybag), std::move(*manifestKey)};
}

std::optional<std::string> iOSBackupPlist::decodeFileKey(std::string_view record) {
    const PlistPtr root = parseDictionary(record);
    if (!root) return std::nullopt;
    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    plist_t top = plist_dict_get_item(root.get(), "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return std::nullopt;
    // A keyed archive names its root through a UID in $top, and the root's EncryptionKey is a
    // further UID into $objects.
    plist_t file = archivedObject(objects, plist_dict_get_item(top, "root"));
    if (!file || plist_get_node_type(file) != PLIST_DICT) return std::nullopt;
    plist_t key = archivedObject(objects, plist_dict_get_item(file, "EncryptionKey"));
    // The key may be archived as a dictionary wrapping its bytes under NS.data, or as the data
    // node itself; both reach dataValue.
    if (key && plist_get_node_type(key) == PLIST_DICT) key = plist_dict_get_item(key, "NS.data");
    return dataValue(key);
}

bool iOSBackupPlist::decodeIsEncrypted(std::string_view bytes) {
    const PlistPtr root = parseDictionary(bytes);
    if (!root) return false;
    plist_t node = plist_dict_get_item(root.get(), "IsEncrypted");
    // Anything but a boolean, such as the string "true", counts as not encrypted.
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

}  // namespace corvane
