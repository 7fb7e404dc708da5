#pragma once

// The record of a language pack file and the reading of catalog files.

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

struct QuorLocalizationPack {
    std::string code;
    std::string nativeName;
    std::string englishName;
    bool isRTL = false;
    // English text (or key) to translation.
    std::map<std::string, std::string> strings;
    // English pattern with "{0}", "{1}", ... to translated pattern.
    std::map<std::string, std::string> templates;

    // Every member is optional (null counts as absent); a present member of
    // the wrong type, or a non-text value in "strings" or "templates", fails.
    static std::optional<QuorLocalizationPack> fromJson(const nlohmann::json& value);

    friend bool operator==(const QuorLocalizationPack&, const QuorLocalizationPack&) = default;
};

// A flat JSON object of text to text; nothing for any other shape.
std::optional<std::map<std::string, std::string>> flatStringMapFromJson(const nlohmann::json& value);

// invalidContent: not JSON, or (for a custom pack) JSON of neither accepted shape.
enum class QuorCatalogFileError { unreadable, undecompressible, invalidContent };

// The JSON content of a catalog file, decompressed first when the name ends
// in ".lzfse" (any case).
std::variant<nlohmann::json, QuorCatalogFileError> readCatalogFile(const std::filesystem::path& file);

}  // namespace corvane
