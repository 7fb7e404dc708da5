/*
 * Backs QuorLanguage with a constant table of names, short codes and text direction indexed by the
 * enum value, and maps free-form language tags onto the enum. The preference is read from
 * QuorUserDefaults under defaultsKey; current() uses a stored tag that matches a language and
 * otherwise resolves the system's preferred languages, with English as the last resort. setCurrent
 * and setFollowSystem write the preference, ask QuorLocalizationStore to preload the catalog and
 * then post the language through QuorLanguageChangeCenter. A process-wide depth counter lets
 * applyFollowSystem keep setCurrent from writing while its body runs.
 */
#include "kit/localization/QuorLanguage.hpp"

#include <unicode/coll.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <nlohmann/json.hpp>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/localization/QuorLanguageChangeCenter.hpp"
#include "kit/localization/QuorLocalizationStore.hpp"
#include "kit/localization/QuorUserDefaults.hpp"
#include "kit/localization/SystemLanguages.hpp"

namespace corvane {
namespace {

// The views point at string literals, so the accessors' results stay valid for the whole program.
struct LanguageInfo {
    std::string_view raw;
    std::string_view nativeName;
    std::string_view englishName;
    std::string_view shortCode;
    bool rtl;
};

// Entries must follow the Value enum order one for one: info() indexes this table by the enum's
// numeric value.
constexpr std::array<LanguageInfo, QuorLanguage::caseCount> kLanguages = {{
    {"ar", "العربية", "Arabic", "AR", true},
    {"az", "Azərbaycanca", "Azerbaijani", "AZ", false},
    {"bg", "Български", "Bulgarian", "BG", false},
    {"ca", "Català", "Catalan", "CA", false},
    {"cs", "Čeština", "Czech", "CS", false},
    {"da", "Dansk", "Danish", "DA", false},
    {"de", "Deutsch", "German", "DE", false},
    {"el", "Ελληνικά", "Greek", "EL", false},
    {"en", "English", "English", "EN", false},
    {"es", "Español", "Spanish", "ES", false},
    {"fa", "فارسی", "Persian", "FA", true},
    {"fi", "Suomi", "Finnish", "FI", false},
    {"fr", "Français", "French", "FR", false},
    {"he", "עברית", "Hebrew", "HE", true},
    {"hi", "हिन्दी", "Hindi", "HI", false},
    {"hr", "Hrvatski", "Croatian", "HR", false},
    {"hu", "Magyar", "Hungarian", "HU", false},
    {"id", "Bahasa Indonesia", "Indonesian", "ID", false},
    {"it", "Italiano", "Italian", "IT", false},
    {"ja", "日本語", "Japanese", "JA", false},
    {"ko", "한국어", "Korean", "KO", false},
    {"ms", "Bahasa Melayu", "Malay", "MS", false},
    {"nb", "Norsk Bokmål", "Norwegian Bokmål", "NB", false},
    {"nl", "Nederlands", "Dutch", "NL", false},
    {"pl", "Polski", "Polish", "PL", false},
    {"pt-BR", "Português (Brasil)", "Portuguese (Brazil)", "PT", false},
    {"pt-PT", "Português (Portugal)", "Portuguese (Portugal)", "PT-PT", false},
    {"ro", "Română", "Romanian", "RO", false},
    {"ru", "Русский", "Russian", "RU", false},
    {"sk", "Slovenčina", "Slovak", "SK", false},
    {"sv", "Svenska", "Swedish", "SV", false},
    {"th", "ไทย", "Thai", "TH", false},
    {"tr", "Türkçe", "Turkish", "TR", false},
    {"uk", "Українська", "Ukrainian", "UK", false},
    {"vi", "Tiếng Việt", "Vietnamese", "VI", false},
    {"zh-Hans", "简体中文", "Chinese (Simplified)", "ZH", false},
    {"zh-Hant", "繁體中文", "Chinese (Traditional)", "ZH-TW", false},
}};

const LanguageInfo& info(QuorLanguage language) { return kLanguages[language.value()]; }

// While a follow-system action runs, explicit choices are not written, so
// the stored "system" survives a host that echoes the resolved language.
struct PersistenceGuard {
    // Serializes reads and changes of suppressDepth; setCurrent reads it, then writes the
    // preference outside the lock.
    std::mutex lock;
    // Counts nested applyFollowSystem calls; writes are suppressed while it is above zero.
    int suppressDepth = 0;
};

PersistenceGuard& persistenceGuard() {
    static PersistenceGuard guard;
    return guard;
}

// ASCII case is ignored, so "System" or "SYSTEM" also mean follow the system.
bool isSystemCode(std::string_view code) { return text::equalsIgnoringAsciiCase(code, QuorLanguage::systemPreferenceCode); }

}  // namespace

std::string_view QuorLanguage::rawValue() const { return info(*this).raw; }
std::string_view QuorLanguage::nativeName() const { return info(*this).nativeName; }
std::string_view QuorLanguage::englishName() const { return info(*this).englishName; }
std::string_view QuorLanguage::shortCode() const { return info(*this).shortCode; }
bool QuorLanguage::isRTL() const { return info(*this).rtl; }

QuorLayoutDirection QuorLanguage::layoutDirection() const {
    return isRTL() ? QuorLayoutDirection::rightToLeft : QuorLayoutDirection::leftToRight;
}

icu::Locale QuorLanguage::locale() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(std::string(rawValue()), status);
    // A tag ICU cannot parse yields the root locale instead of an error.
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

std::string QuorLanguage::displayName() const {
    // Example: en gives "English"; tr gives "Türkçe (Turkish)".
    if (text::equalsIgnoringCase(nativeName(), englishName())) return std::string(nativeName());
    return std::string(nativeName()) + " (" + std::string(englishName()) + ")";
}

std::optional<QuorLanguage> QuorLanguage::fallbackParent() const {
    if (value_ == ptPT) return QuorLanguage::ptBR;
    if (value_ == zhHant) return QuorLanguage::zhHans;
    return std::nullopt;
}

const std::array<QuorLanguage, QuorLanguage::caseCount>& QuorLanguage::allCases() {
    // The index sequence expands to one case per enum value 0...caseCount-1, so the array is in
    // declaration order; the static is built once.
    static const auto cases = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<QuorLanguage, caseCount>{QuorLanguage(static_cast<Value>(I))...};
    }(std::make_index_sequence<caseCount>());
    return cases;
}

const std::array<QuorLanguage, QuorLanguage::caseCount>& QuorLanguage::sortedCases() {
    static const auto cases = [] {
        auto sorted = allCases();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        // No usable collator leaves the list in declaration order.
        if (U_FAILURE(status) || !collator) return sorted;  // no collation data: declaration order
        // Secondary strength: accents count, case does not.
        collator->setStrength(icu::Collator::SECONDARY);
        // A stable sort keeps declaration order for names the collator finds equal.
        std::stable_sort(sorted.begin(), sorted.end(), [&](QuorLanguage a, QuorLanguage b) {
            UErrorCode cmpStatus = U_ZERO_ERROR;
            return collator->compareUTF8(a.englishName(), b.englishName(), cmpStatus) == UCOL_LESS;
        });
        return sorted;
    }();
    return cases;
}

std::optional<QuorLanguage> QuorLanguage::match(std::string_view tag) {
    // Example: " zh_TW " becomes "zh-TW"; a tag of only spaces yields nothing.
    const std::string normalized = text::replaceAll(text::trim(tag), "_", "-");
    if (normalized.empty()) return std::nullopt;
    // An exact match, ignoring ASCII case, wins first: "PT-br" gives ptBR.
    for (const QuorLanguage language : allCases()) {
        if (text::equalsIgnoringAsciiCase(normalized, language.rawValue())) return language;
    }
    const std::string t = text::asciiLower(normalized);
    if (t == "zh" || t.starts_with("zh-")) {
        // Searched anywhere in the tag: "zh-TW" and "zh-Hant-HK" give zhHant, while "zh" or
        // "zh-CN" give zhHans.
        for (const std::string_view traditional : {"hant", "-tw", "-hk", "-mo"}) {
            if (t.find(traditional) != std::string::npos) return QuorLanguage::zhHant;
        }
        return QuorLanguage::zhHans;
    }
    // Only tags starting with "pt-pt" give ptPT; "pt" or "pt-AO" give ptBR.
    if (t == "pt" || t.starts_with("pt-")) return t.starts_with("pt-pt") ? QuorLanguage::ptPT : QuorLanguage::ptBR;
    for (const std::string_view norwegian : {"no", "nb", "nn"}) {
        if (t == norwegian || t.starts_with(std::string(norwegian) + "-")) return QuorLanguage::nb;
    }
    // The first subtag is the base: "fr-CA" gives "fr".
    const auto pieces = text::split(t, '-', true);
    if (pieces.empty()) return std::nullopt;
    const std::string_view base = pieces.front();
    // Old codes for Hebrew ("iw") and Indonesian ("in").
    if (base == "iw") return QuorLanguage::he;
    if (base == "in") return QuorLanguage::id;
    // Only raw values without a hyphen can equal a single subtag here; the hyphenated ones were
    // handled above.
    for (const QuorLanguage language : allCases()) {
        if (text::asciiLower(language.rawValue()) == base) return language;
    }
    return std::nullopt;
}

QuorLanguage QuorLanguage::resolve(const std::vector<std::string>& tags) {
    for (const auto& tag : tags) {
        // Tags are tried in order: ["xx", "de-CH", "fr"] gives de.
        if (const auto language = match(tag)) return *language;
    }
    return QuorLanguage::en;
}

std::string QuorLanguage::storedPreferenceCode() {
    const auto stored = QuorUserDefaults::standard().string(defaultsKey);
    // A missing, empty or blank entry reads as "system".
    std::string code = stored ? text::trim(*stored) : std::string();
    return code.empty() ? std::string(systemPreferenceCode) : code;
}

bool QuorLanguage::isFollowingSystem() { return isSystemCode(storedPreferenceCode()); }

QuorLanguage QuorLanguage::systemResolved() { return resolve(systemlanguages::preferredLanguages()); }

QuorLanguage QuorLanguage::current() {
    const std::string code = storedPreferenceCode();
    if (!isSystemCode(code)) {
        // A stored code that names no language falls back to the system, not straight to English.
        if (const auto language = match(code)) return *language;
    }
    return systemResolved();
}

void QuorLanguage::setCurrent(QuorLanguage language) {
    bool persist = false;
    {
        auto& guard = persistenceGuard();
        std::lock_guard lock(guard.lock);
        // Copied under the lock so the write below happens without holding it.
        persist = guard.suppressDepth <= 0;
    }
    if (persist) QuorUserDefaults::standard().setString(defaultsKey, language.rawValue());
    // The preload is requested before observers hear of the change.
    QuorLocalizationStore::shared().preloadIfNeeded(language);
    QuorLanguageChangeCenter::shared().post(language);
}

void QuorLanguage::setFollowSystem() {
    // Written whatever the suppression depth is.
    QuorUserDefaults::standard().setString(defaultsKey, systemPreferenceCode);
    const QuorLanguage resolved = systemResolved();
    QuorLocalizationStore::shared().preloadIfNeeded(resolved);
    QuorLanguageChangeCenter::shared().post(resolved);
}

void QuorLanguage::applyFollowSystem(const std::function<void()>& body) {
    // The depth is raised only after setFollowSystem has stored "system" and posted.
    setFollowSystem();
    auto& guard = persistenceGuard();
    {
        std::lock_guard lock(guard.lock);
        ++guard.suppressDepth;
    }
    // Lowers the depth again even when the body throws.
    struct Release {
        PersistenceGuard& guard;
        ~Release() {
            std::lock_guard lock(guard.lock);
            // Clamped so the depth never goes below zero.
            guard.suppressDepth = std::max(0, guard.suppressDepth - 1);
        }
    } release{guard};
    // An empty function is skipped; the depth is still lowered.
    if (body) body();
}

QuorLanguage QuorLanguage::fromJson(const nlohmann::json& value) {
    // Anything but a JSON string reads as an empty code.
    const std::string code = value.is_string() ? text::trim(value.get_ref<const std::string&>()) : std::string();
    if (code.empty() || isSystemCode(code)) return systemResolved();
    // An exact, case-sensitive raw value is tried first; match() then accepts other spellings such
    // as "pt_BR" or "iw".
    for (const QuorLanguage language : allCases()) {
        if (language.rawValue() == code) return language;
    }
    if (const auto language = match(code)) return *language;
    return systemResolved();
}

}  // namespace corvane

namespace nlohmann {

corvane::QuorLanguage adl_serializer<corvane::QuorLanguage>::from_json(const json& value) {
    return corvane::QuorLanguage::fromJson(value);
}

void adl_serializer<corvane::QuorLanguage>::to_json(json& value, corvane::QuorLanguage language) {
    // Writes the raw value, which fromJson reads back through its exact loop.
    value = std::string(language.rawValue());
}

}  // namespace nlohmann
