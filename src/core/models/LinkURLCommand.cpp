#include "core/models/LinkURLCommand.hpp"

#include <vector>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane {
namespace {

// One query pair; value is absent when the item has no '=', as with "x" in "?x&y=1".
struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

struct URLParts {
    std::string scheme;
    std::string host;
    std::vector<std::string> pathSegments;
    std::vector<QueryItem> queryItems;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// C0 controls and DEL, except tab, LF and CR.
bool isRefusedControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

// Percent-decodes one part; nothing for a broken escape, a control character
// other than tab and line breaks (which trimming handles), or invalid UTF-8.
std::optional<std::string> decodePart(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out.push_back(raw[i]);
            continue;
        }
        // An escape needs two characters after '%': for "%4" at the end, i + 2 equals the size and
        // decoding fails.
        if (i + 2 >= raw.size()) return std::nullopt;
        const int high = hexValue(raw[i + 1]);
        const int low = hexValue(raw[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // E.g. "%2F" gives 2 * 16 + 15 = 47, a '/', which stays as data because segments were
        // split before decoding.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Controls are checked after decoding because the raw URL can hold none; only escapes such as
    // "%00" bring them in.
    for (const unsigned char c : out)
        if (isRefusedControl(c)) return std::nullopt;
    if (!utf8::isValid(out)) return std::nullopt;
    return out;
}

// RFC 3986 split of an absolute URL into the parts the commands read.
std::optional<URLParts> splitURL(std::string_view url) {
    // Every byte outside printable ASCII, the space included, is refused before any splitting, so
    // non-ASCII text must arrive percent-encoded.
    if (url.size() > LinkURLCommand::maxURLBytes) return std::nullopt;
    for (const unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F) return std::nullopt;

    const auto colon = url.find(':');
    // The scheme must start with a letter and hold only letters, digits, '+', '-' and '.':
    // "corvane:x" passes, ":x" and "1a:x" do not.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
    for (const char c : url.substr(0, colon))
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;

    URLParts parts;
    parts.scheme = text::asciiLower(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    // The fragment is dropped first, so a '?' after '#' never starts a query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        hasQuery = true;
        rest = rest.substr(0, question);
    }

    // Only a "//" after the scheme gives an authority; "corvane:pair" has no host, so parse treats
    // it as open with tab "pair".
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        // User info up to the last '@' is dropped.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        // A port follows the last colon outside an IPv6 literal.
        const auto portColon = authority.rfind(':');
        // E.g. "[::1]:80" loses ":80", while in "[::1]" a ']' follows the last colon, so it stays
        // whole; the port may be empty but must be digits only.
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            for (const char c : authority.substr(portColon + 1))
                if (!isDigit(c)) return std::nullopt;
            authority = authority.substr(0, portColon);
        }
        const auto host = decodePart(authority);
        if (!host) return std::nullopt;
        parts.host = text::lower(*host);
    }

    // Empty segments, from "//" or a trailing '/', never reach pathSegments, so the first segment
    // is the first non-empty one.
    for (const auto segment : text::split(rest, '/', true)) {
        auto decoded = decodePart(segment);
        if (!decoded) return std::nullopt;
        if (!decoded->empty()) parts.pathSegments.push_back(std::move(*decoded));
    }

    if (hasQuery) {
        for (const auto item : text::split(query, '&', true)) {
            const auto equals = item.find('=');
            auto name = decodePart(item.substr(0, equals));
            if (!name) return std::nullopt;
            QueryItem queryItem{std::move(*name), std::nullopt};
            if (equals != std::string_view::npos) {
                auto value = decodePart(item.substr(equals + 1));
                if (!value) return std::nullopt;
                queryItem.value = std::move(*value);
            }
            parts.queryItems.push_back(std::move(queryItem));
        }
    }
    return parts;
}

// The first item with the name (any letter case) decides; one without a value counts as absent.
std::optional<std::string> queryValue(const URLParts& parts, std::string_view name) {
    // A first match without a value returns absent and hides any later item of the same name.
    for (const auto& item : parts.queryItems)
        if (text::equalsIgnoringCase(item.name, name)) return item.value;
    return std::nullopt;
}

std::optional<std::string> firstSegment(const URLParts& parts) {
    if (parts.pathSegments.empty()) return std::nullopt;
    return parts.pathSegments.front();
}

// The action of the clipboard and display hosts: path, else query, else the default; lower-cased.
std::string actionOf(const URLParts& parts, std::string_view fallback) {
    auto action = firstSegment(parts);
    if (!action) action = queryValue(parts, "action");
    return text::lower(action.value_or(std::string(fallback)));
}

std::string_view caseName(LinkURLCommand::Kind kind) {
    switch (kind) {
        case LinkURLCommand::Kind::open: return "open";
        case LinkURLCommand::Kind::mirror: return "mirror";
        case LinkURLCommand::Kind::pair: return "pair";
        case LinkURLCommand::Kind::clipboardPush: return "clipboardPush";
        case LinkURLCommand::Kind::clipboardPull: return "clipboardPull";
        case LinkURLCommand::Kind::displayToggle: return "displayToggle";
        case LinkURLCommand::Kind::displayStart: return "displayStart";
        case LinkURLCommand::Kind::displayStop: return "displayStop";
    }
    return "unknown";
}

}  // namespace

// One lasting empty optional, so tab() and serial() can return a reference for the other kinds.
const std::optional<std::string>& LinkURLCommand::none() {
    static const std::optional<std::string> absent;
    return absent;
}

std::optional<LinkURLCommand> LinkURLCommand::parse(std::string_view url) {
    const auto parts = splitURL(url);
    if (!parts || parts->scheme != "corvane") return std::nullopt;
    const std::string& host = parts->host;

    if (host.empty() || host == "open") {
        // A tab from the query wins and keeps its case; one from the path is lower-cased.
        if (auto tab = queryValue(*parts, "tab")) return open(std::move(tab));
        if (auto segment = firstSegment(*parts)) return open(text::lower(*segment));
        return open();
    }
    if (host == "pair") return pair();
    if (host == "mirror") {
        auto serial = firstSegment(*parts);
        if (!serial) serial = queryValue(*parts, "serial");
        if (serial) serial = text::trim(*serial);
        if (serial && serial->empty()) serial.reset();
        return mirror(std::move(serial));
    }
    if (host == "clipboard") {
        const auto action = actionOf(*parts, "push");
        if (action == "push") return clipboardPush();
        if (action == "pull") return clipboardPull();
        // An unknown action fails the whole URL rather than falling back to push.
        return std::nullopt;
    }
    if (host == "display") {
        const auto action = actionOf(*parts, "toggle");
        if (action == "toggle") return displayToggle();
        if (action == "start" || action == "on") return displayStart();
        if (action == "stop" || action == "off") return displayStop();
        return std::nullopt;
    }
    return std::nullopt;
}

bool LinkURLCommand::needsConfirmation(bool userIsInteracting) const {
    // A person acting in a window counts as consent for every command.
    if (userIsInteracting) return false;
    switch (kind_) {
        case Kind::pair:
        case Kind::clipboardPush:
        case Kind::clipboardPull:
        case Kind::displayToggle:
        case Kind::displayStart: return true;
        case Kind::open:
        case Kind::mirror:
        case Kind::displayStop: return false;
    }
    // Reached only for a value outside the enumerators, which is treated as needing consent.
    return true;
}

std::string LinkURLCommand::description() const {
    std::string out(caseName(kind_));
    if (kind_ == Kind::open || kind_ == Kind::mirror) {
        out += kind_ == Kind::open ? "(tab: " : "(serial: ";
        // E.g. open with no tab gives "open(tab: nil)"; every other kind but mirror gives only its
        // case name.
        out += argument_ ? "\"" + *argument_ + "\"" : std::string("nil");
        out += ")";
    }
    return out;
}

}  // namespace corvane
