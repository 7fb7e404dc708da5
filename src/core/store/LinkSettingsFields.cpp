/*
 * Maps each settings member to a text key through one static table of rules. Each rule holds the
 * key, whether the value is secret, a getter that prints the value and a setter that parses and
 * checks text. describe and keys walk the table in order. set finds the rule for a key, runs its
 * setter on a copy and keeps the copy only when the text was accepted, otherwise it throws
 * LinkSettingsFieldError. The error carries the rule's English and Turkish expected-value phrases,
 * and the unknown-key message lists every key from the same table.
 */
#include "core/store/LinkSettingsFields.hpp"

#include <functional>
#include <limits>

#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {
namespace {

// Prints exactly the two words parseFlag accepts, so a value shown by describe can be passed back
// to set unchanged.
std::string flagText(bool value) { return value ? "true" : "false"; }

// Case and spelling must match: "True", "1" or "yes" give nullopt, which the setters turn into an
// invalid-value error.
std::optional<bool> parseFlag(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

// Both bounds are inclusive, and text that does not parse counts the same as a number out of
// range: with 1 to 65535, "65535" passes while "0", "65536" and "80x" give nullopt.
std::optional<std::int64_t> integerIn(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
    const auto value = text::parseInt64(text);
    if (!value || *value < minimum || *value > maximum) return std::nullopt;
    return value;
}

// Length is checked before the characters, which may only be letters, digits and "-", ".", "_",
// "~": "abc" fails on length and "abcdefgh/" fails on the slash.
bool isURLSafeToken(std::string_view text) {
    if (text.size() < 8 || text.size() > 128) return false;
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (!safe) return false;
    }
    return true;
}

struct FieldRule {
    std::string_view key;
    bool isSecret;
    std::function<std::string(const LinkSettings&)> get;
    // False when the text is not a value of the member.
    std::function<bool(LinkSettings&, std::string_view)> set;
    // The phrases errorDescription puts after "expected", one per language.
    std::string_view expectedEN, expectedTR;
};

// Builds the rule for a plain bool member of LinkSettings through a pointer to member, so every
// top-level flag shares one getter and setter and differs only by key and member.
FieldRule flagRule(std::string_view key, bool LinkSettings::*member) {
    return {key, false, [member](const LinkSettings& s) { return flagText(s.*member); },
            [member](LinkSettings& s, std::string_view text) {
                const auto flag = parseFlag(text);
                if (flag) s.*member = *flag;
                return flag.has_value();
            },
            "true or false", "true veya false"};
}

// A function-local static, so it is built once on first call and never changed. Its order is the
// order describe and keys report and the unknown-key message lists.
const std::vector<FieldRule>& rules() {
    static const std::vector<FieldRule> all{
        {"serverPort", false, [](const LinkSettings& s) { return std::to_string(s.serverPort); },
         [](LinkSettings& s, std::string_view text) {
             // The range is checked on the 64-bit value before the cast, so the narrowing to
             // uint16_t cannot wrap.
             const auto port = integerIn(text, 1, 65535);
             if (port) s.serverPort = static_cast<std::uint16_t>(*port);
             return port.has_value();
         },
         "a port from 1 to 65535", "1 ile 65535 arasında bir port"},
        flagRule("autoStartServer", &LinkSettings::autoStartServer),
        flagRule("requireAuthentication", &LinkSettings::requireAuthentication),
        {"pairingPIN", true, [](const LinkSettings& s) { return s.pairingPIN; },
         [](LinkSettings& s, std::string_view text) {
             // Exactly six characters, all digits, kept as text so a leading zero survives:
             // "012345" passes, while "12345" and "12345a" fail.
             const bool ok = text.size() == 6 && text.find_first_not_of("0123456789") == std::string_view::npos;
             if (ok) s.pairingPIN = std::string(text);
             return ok;
         },
         "exactly six digits", "tam olarak altı rakam"},
        {"sessionToken", true, [](const LinkSettings& s) { return s.sessionToken; },
         [](LinkSettings& s, std::string_view text) {
             const bool ok = isURLSafeToken(text);
             if (ok) s.sessionToken = std::string(text);
             return ok;
         },
         "8 to 128 letters, digits, \"-\", \".\", \"_\" or \"~\"", "8 ile 128 arasında harf, rakam, \"-\", \".\", \"_\" veya \"~\""},
        flagRule("autoSyncClipboard", &LinkSettings::autoSyncClipboard),
        {"downloadDirectory", false, [](const LinkSettings& s) { return s.downloadDirectory; },
         [](LinkSettings& s, std::string_view text) {
             // Only the leading slash is checked: "/home/u/Downloads" passes, "~/Downloads" and
             // "Downloads" fail, and the folder is not looked up on disk.
             const bool ok = text.starts_with('/');
             if (ok) s.downloadDirectory = std::string(text);
             return ok;
         },
         "an absolute folder path", "mutlak bir klasör yolu"},
        {"defaultScrcpyPreset", false, [](const LinkSettings& s) { return std::string(s.defaultScrcpyPreset.rawValue()); },
         [](LinkSettings& s, std::string_view text) {
             // Accepted only when ScrcpyPreset recognises the raw value; the getter prints
             // rawValue, so a shown value sets back cleanly.
             const auto preset = ScrcpyPreset::fromRawValue(text);
             if (preset) s.defaultScrcpyPreset = *preset;
             return preset.has_value();
         },
         "ultra60fps, balanced, lowLatencyWifi, noAudioPresentation or keepScreenOff",
         "ultra60fps, balanced, lowLatencyWifi, noAudioPresentation veya keepScreenOff"},
        {"displayConfig.selectedDisplayID", false,
         [](const LinkSettings& s) {
             const auto id = s.displayConfig.selectedDisplayID;
             // An unset display prints as "none", the word the setter maps back to reset.
             return id ? std::to_string(*id) : std::string("none");
         },
         [](LinkSettings& s, std::string_view text) {
             if (text == "none") {
                 s.displayConfig.selectedDisplayID.reset();
                 return true;
             }
             const auto id = integerIn(text, 0, std::numeric_limits<std::uint32_t>::max());
             if (id) s.displayConfig.selectedDisplayID = static_cast<std::uint32_t>(*id);
             return id.has_value();
         },
         "a display number or none", "bir ekran numarası veya none"},
        {"displayConfig.targetFPS", false, [](const LinkSettings& s) { return std::to_string(s.displayConfig.targetFPS); },
         [](LinkSettings& s, std::string_view text) {
             const auto fps = text::parseInt64(text);
             // Any integer parses, but only the three listed rates are kept, so "45" is rejected.
             const bool ok = fps && (*fps == 15 || *fps == 30 || *fps == 60);
             if (ok) s.displayConfig.targetFPS = static_cast<int>(*fps);
             return ok;
         },
         "15, 30 or 60", "15, 30 veya 60"},
        {"displayConfig.jpegQuality", false,
         [](const LinkSettings& s) { return text::formatShortest(s.displayConfig.jpegQuality); },
         [](LinkSettings& s, std::string_view text) {
             const auto quality = text::parseDecimal(text);
             // Both bounds are inclusive: 0.35 and 0.95 pass, 0.3 and 0.96 fail.
             const bool ok = quality && *quality >= 0.35 && *quality <= 0.95;
             if (ok) s.displayConfig.jpegQuality = *quality;
             return ok;
         },
         "a number from 0.35 to 0.95", "0.35 ile 0.95 arasında bir sayı"},
        {"displayConfig.maxWidth", false, [](const LinkSettings& s) { return std::to_string(s.displayConfig.maxWidth); },
         [](LinkSettings& s, std::string_view text) {
             const auto width = integerIn(text, 640, 2560);
             if (width) s.displayConfig.maxWidth = static_cast<int>(*width);
             return width.has_value();
         },
         "a width from 640 to 2560 pixels", "640 ile 2560 piksel arasında bir genişlik"},
        {"displayConfig.showCursor", false, [](const LinkSettings& s) { return flagText(s.displayConfig.showCursor); },
         [](LinkSettings& s, std::string_view text) {
             // Written out instead of using flagRule because showCursor sits inside displayConfig,
             // which a pointer to a bool member of LinkSettings cannot reach.
             const auto flag = parseFlag(text);
             if (flag) s.displayConfig.showCursor = *flag;
             return flag.has_value();
         },
         "true or false", "true veya false"},
        flagRule("notificationsEnabled", &LinkSettings::notificationsEnabled),
        flagRule("hideDockIcon", &LinkSettings::hideDockIcon),
        flagRule("startInMenuBarOnly", &LinkSettings::startInMenuBarOnly),
    };
    return all;
}

std::string joinedKeys() {
    std::string joined;
    // The separator goes only between keys, giving "serverPort, autoStartServer,
    // requireAuthentication, ...".
    for (const auto& key : LinkSettingsFields::keys()) joined += (joined.empty() ? "" : ", ") + key;
    return joined;
}

}  // namespace

LinkSettingsFieldError LinkSettingsFieldError::unknownKey(std::string key) {
    // The expected phrases stay empty because errorDescription reads them only for invalidValue.
    return {Kind::unknownKey, std::move(key), {}, {}};
}

LinkSettingsFieldError LinkSettingsFieldError::invalidValue(std::string key, std::string expectedEN, std::string expectedTR) {
    return {Kind::invalidValue, std::move(key), std::move(expectedEN), std::move(expectedTR)};
}

std::string LinkSettingsFieldError::errorDescription(QuorLanguage language) const {
    if (kind_ == Kind::unknownKey) {
        return quorText("Unknown setting \"" + key_ + "\". Settings: " + joinedKeys() + ".",
                        "Bilinmeyen ayar \"" + key_ + "\". Ayarlar: " + joinedKeys() + ".", language);
    }
    return quorText("Invalid value for " + key_ + ": expected " + expectedEN_ + ".",
                    key_ + " için geçersiz değer: beklenen " + expectedTR_ + ".", language);
}

namespace LinkSettingsFields {

std::vector<Field> describe(const LinkSettings& settings) {
    std::vector<Field> fields;
    // Secret values come back as plain text with isSecret set; hiding them is up to whoever shows
    // the fields.
    for (const auto& rule : rules()) fields.push_back({std::string(rule.key), rule.get(settings), rule.isSecret});
    return fields;
}

std::vector<std::string> keys() {
    std::vector<std::string> all;
    for (const auto& rule : rules()) all.emplace_back(rule.key);
    return all;
}

void set(LinkSettings& settings, std::string_view key, std::string_view value) {
    for (const auto& rule : rules()) {
        if (rule.key != key) continue;
        // The setter works on a copy, so a rejected value leaves the caller's settings exactly as
        // they were; settings is replaced only after success.
        LinkSettings edited = settings;
        if (!rule.set(edited, value)) {
            throw LinkSettingsFieldError::invalidValue(std::string(key), std::string(rule.expectedEN),
                                                       std::string(rule.expectedTR));
        }
        settings = edited;
        return;
    }
    throw LinkSettingsFieldError::unknownKey(std::string(key));
}

}  // namespace LinkSettingsFields
}  // namespace corvane
