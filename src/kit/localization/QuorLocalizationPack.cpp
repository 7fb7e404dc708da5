/*
 * Turns parsed JSON into a language pack or a flat text table, and reads a catalog file into JSON.
 * readCatalogFile reads the bytes, decompresses them when the extension is ".lzfse", then parses
 * without exceptions; each failing step returns its own error kind. fromJson checks every known
 * member's type and ignores unknown ones.
 */
#include "kit/localization/QuorLocalizationPack.hpp"

#include <nlohmann/json.hpp>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/LzfseDecoder.hpp"

namespace corvane {
namespace {

// Reads an optional member; false when it is present with the wrong type.
template <class T, class Check>
bool readMember(const nlohmann::json& object, const char* name, T& out, Check isType) {
    const auto it = object.find(name);
    // Absent and null both leave `out` at its default and count as success.
    if (it == object.end() || it->is_null()) return true;
    if (!isType(*it)) return false;
    // Only reached once isType has accepted the value, so get<T> does not meet a wrong type.
    out = it->template get<T>();
    return true;
}

bool readStringMap(const nlohmann::json& object, const char* name, std::map<std::string, std::string>& out) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return true;
    // "strings" or "templates" fail the whole pack when they are not an object or hold any
    // non-text value.
    auto map = flatStringMapFromJson(*it);
    if (!map) return false;
    out = std::move(*map);
    return true;
}

}  // namespace

std::optional<QuorLocalizationPack> QuorLocalizationPack::fromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto isString = [](const nlohmann::json& j) { return j.is_string(); };
    QuorLocalizationPack pack;
    // The && chain stops at the first member that fails.
    const bool ok = readMember(value, "code", pack.code, isString) &&
                    readMember(value, "nativeName", pack.nativeName, isString) &&
                    readMember(value, "englishName", pack.englishName, isString) &&
                    readMember(value, "isRTL", pack.isRTL, [](const nlohmann::json& j) { return j.is_boolean(); }) &&
                    readStringMap(value, "strings", pack.strings) && readStringMap(value, "templates", pack.templates);
    if (!ok) return std::nullopt;
    return pack;
}

std::optional<std::map<std::string, std::string>> flatStringMapFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto& [key, entry] : value.items()) {
        // One non-text value rejects the whole object; an empty object gives an empty map.
        if (!entry.is_string()) return std::nullopt;
        map.emplace(key, entry.get<std::string>());
    }
    return map;
}

std::variant<nlohmann::json, QuorCatalogFileError> readCatalogFile(const std::filesystem::path& file) {
    auto content = files::readAll(file);
    if (!content) return QuorCatalogFileError::unreadable;
    // extension() holds only the last suffix, so "fr.json.lzfse" is compared as ".lzfse".
    if (text::equalsIgnoringAsciiCase(file.extension().string(), ".lzfse")) {
        content = lzfse::decode(*content);
        if (!content) return QuorCatalogFileError::undecompressible;
    }
    // With exceptions off, invalid JSON comes back as a discarded value instead of throwing.
    auto json = nlohmann::json::parse(*content, nullptr, false);
    if (json.is_discarded()) return QuorCatalogFileError::invalidContent;
    return json;
}

}  // namespace corvane
