/*
 * Decodes one release log line into a record and picks localized text for it. readMember checks
 * each member's JSON type before converting it, so a wrong type fails the whole line instead of
 * throwing. lookupOrder gives the language tags that localizedSummary and localizedDetails try in
 * turn.
 */
#include "kit/app/QuorReleaseLogRecord.hpp"

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

// Reads one optional member into `out`; false when it has the wrong type.
// A missing member or a null keeps the default.
template <class T>
bool readMember(const nlohmann::json& object, const char* key, T& out) {
    const auto it = object.find(key);
    // An absent member and a null both keep the member's default and count as success.
    if (it == object.end() || it->is_null()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (!it->is_number_integer()) return false;
        // Integers above INT64_MAX, such as 2^63, arrive unsigned and would not fit. Floats such
        // as 1.5 fail is_number_integer.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (!it->is_array()) return false;
        for (const auto& element : *it) {
            if (!element.is_string()) return false;
        }
    } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
        if (!it->is_object()) return false;
        for (const auto& element : *it) {
            if (!element.is_string()) return false;
        }
    } else {
        if (!it->is_object()) return false;
        for (const auto& list : *it) {
            if (!list.is_array()) return false;
            for (const auto& element : list) {
                if (!element.is_string()) return false;
            }
        }
    }
    // This is reached only after the type checks, so get<T>() does not throw a type error.
    out = it->get<T>();
    return true;
}

// The language's tag, then its fallback parent's, then "en".
std::vector<std::string> lookupOrder(QuorLanguage language) {
    // A language with a fallback parent tries three tags, for example pt-PT, then pt-BR, then en.
    std::vector<std::string> tags{std::string(language.rawValue())};
    if (const auto parent = language.fallbackParent()) tags.emplace_back(parent->rawValue());
    tags.emplace_back("en");
    return tags;
}

}  // namespace

std::string QuorReleaseLogRecord::id() const {
    return timestamp + "-" + app + "-" + toVersion + "-" + std::to_string(toBuild);
}

// substr from 0 never throws: a timestamp shorter than 10 characters is returned whole.
std::string QuorReleaseLogRecord::shortDate() const { return timestamp.substr(0, 10); }

std::string QuorReleaseLogRecord::localizedSummary(QuorLanguage language) const {
    for (const auto& tag : lookupOrder(language)) {
        const auto it = summaryI18n.find(tag);
        // An empty translation counts as missing, so the next tag is tried.
        if (it != summaryI18n.end() && !it->second.empty()) return it->second;
    }
    return summary;
}

std::vector<std::string> QuorReleaseLogRecord::localizedDetails(QuorLanguage language) const {
    for (const auto& tag : lookupOrder(language)) {
        const auto it = detailsI18n.find(tag);
        if (it != detailsI18n.end() && !it->second.empty()) return it->second;
    }
    return details;
}

std::optional<QuorReleaseLogRecord> QuorReleaseLogRecord::decode(std::string_view line) {
    // Parses without exceptions: invalid JSON yields a discarded value, and arrays or scalars are
    // rejected as non-objects.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    QuorReleaseLogRecord record;
    // The && chain stops at the first wrong-typed member, and the members already read are dropped
    // with the record.
    const bool ok = readMember(json, "timestamp", record.timestamp) && readMember(json, "app", record.app) &&
                    readMember(json, "fromVersion", record.fromVersion) &&
                    readMember(json, "toVersion", record.toVersion) && readMember(json, "fromBuild", record.fromBuild) &&
                    readMember(json, "toBuild", record.toBuild) && readMember(json, "bumpKind", record.bumpKind) &&
                    readMember(json, "section", record.section) && readMember(json, "summary", record.summary) &&
                    readMember(json, "details", record.details) && readMember(json, "gitCommit", record.gitCommit) &&
                    readMember(json, "summary_i18n", record.summaryI18n) &&
                    readMember(json, "details_i18n", record.detailsI18n);
    if (!ok) return std::nullopt;
    return record;
}

}  // namespace corvane
