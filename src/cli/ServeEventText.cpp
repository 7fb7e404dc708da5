/*
 * Turns one serve event's JSON record into a single readable line in English or Turkish. `line`
 * picks the wording from the event name and reads each value through the local `field` helper.
 * `field` turns a missing key into empty text, turns non-string values into compact JSON, replaces
 * line feeds with spaces and escapes control characters. Missing or mistyped counts become zero,
 * so a malformed record still gives a line. An event name with no case of its own is printed as it
 * stands.
 */
#include "cli/ServeEventText.hpp"

#include "kit/app/QuorByteFormatter.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane::cli {
namespace {

// Returns empty text for an absent key. Non-string values are dumped as compact JSON, so 42 gives
// "42" and null gives "null". The replace handler stops invalid UTF-8 from throwing.
std::string field(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return {};
    const std::string value = found->is_string() ? found->get<std::string>() : found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Line feeds become spaces before escaping, so a body of several lines still prints as one
    // line.
    return text::escapeControlCharacters(text::replaceAll(value, "\n", " "));
}

}  // namespace

std::string ServeEventText::line(std::string_view event, const nlohmann::json& record, QuorLanguage language) {
    // t picks the English or the Turkish text for the requested language.
    const auto t = [&](std::string_view en, std::string_view tr) { return quorText(en, tr, language); };
    if (event == "clipboard") {
        const auto text = record.find("text");
        // Counts characters rather than bytes. A missing or non-string text counts as 0 and prints
        // as "0 characters".
        const std::size_t count = text != record.end() && text->is_string() ? text::characterCount(text->get<std::string>()) : 0;
        // Only a count of exactly 1 takes the singular. The Turkish word is the same either way.
        return t("clipboard from ", "pano, gönderen ") + field(record, "senderName") + ": " + std::to_string(count) +
               (count == 1 ? t(" character", " karakter") : t(" characters", " karakter"));
    }
    if (event == "notification") {
        const std::string app = field(record, "appName"), title = field(record, "title"), body = field(record, "body");
        // Without an appName, the title names the sender and the body alone is the message. With
        // one, the message is "title — body", and an empty body adds no dash.
        const std::string from = app.empty() ? title : app;
        std::string what = app.empty() ? body : title + (body.empty() ? "" : " \u2014 " + body);
        // A non-empty extracted code replaces the whole message with "code <otp>".
        if (const std::string otp = field(record, "extractedOTP"); !otp.empty()) what = t("code ", "kod ") + otp;
        return t("notification from ", "bildirim, gönderen ") + from + (what.empty() ? "" : ": " + what);
    }
    if (event == "upload") {
        const auto size = record.find("sizeBytes");
        // Only integer sizes are read. A float, string or missing sizeBytes is formatted as 0
        // bytes.
        const std::int64_t bytes = size != record.end() && size->is_number_integer() ? size->get<std::int64_t>() : 0;
        return t("file from ", "dosya, gönderen ") + field(record, "senderOrTarget") + ": " + field(record, "fileName") +
               " (" + QuorByteFormatter::format(bytes) + ")";
    }
    if (event == "peer") return t("new phone: ", "yeni telefon: ") + field(record, "name") + t(" at ", ", adres ") + field(record, "remoteAddress");
    if (event == "remote") {
        const auto success = record.find("success");
        // Counts as done only when success is the boolean true. A missing key or the string "true"
        // prints failed.
        const bool done = success != record.end() && success->is_boolean() && success->get<bool>();
        const std::string detail = field(record, "detail");
        return t("remote ", "uzaktan ") + field(record, "action") + t(" from ", ", gönderen ") + field(record, "sender") + ": " +
               (done ? t("done", "yapıldı") : t("failed", "başarısız")) + (detail.empty() ? "" : " (" + detail + ")");
    }
    if (event == "shares") {
        const auto shares = record.find("shares");
        // Counts the elements of a shares array. A missing key or any other type counts as 0
        // files.
        const std::size_t count = shares != record.end() && shares->is_array() ? shares->size() : 0;
        return t("sharing ", "paylaşılan ") + std::to_string(count) + (count == 1 ? t(" file", " dosya") : t(" files", " dosya"));
    }
    if (event == "command") return t("suite command ", "paket komutu ") + field(record, "kind");
    // Any other event name is returned unchanged, so the line is never empty for a non-empty name.
    return std::string(event);
}

}  // namespace corvane::cli
