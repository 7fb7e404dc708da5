#include "core/companion/CompanionRequestTarget.hpp"

#include "core/companion/CompanionTextCase.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane {
namespace {

// A target ":8080" makes the authority "localhost:8080", while "x/a" makes the host "localhostx",
// which is still a valid name.
constexpr std::string_view kBaseAuthority = "localhost";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check isHexDigit first, so the last branch only sees 'A' to 'F'.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// True when every byte is unreserved, a sub-delimiter, one of `extra`, or part of a "%HH" escape.
bool isEncodedComponent(std::string_view s, std::string_view extra) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // "%4" at the end fails the bounds test, while "%41" at index 0 of a three-byte text
            // passes (2 < 3).
            if (i + 2 >= s.size() || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isValidHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        // "[]" is too short. Inside the brackets only hex digits, colons and dots pass, so a "%"
        // zone suffix is refused.
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2)) {
            if (!isHexDigit(c) && c != ':' && c != '.') return false;
        }
        return true;
    }
    return isEncodedComponent(host, "");
}

bool isValidAuthority(std::string_view authority) {
    std::string_view hostAndPort = authority;
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        // The user part before the first "@" may also hold ":"; any later "@" fails the host
        // check, which allows none.
        if (!isEncodedComponent(authority.substr(0, at), ":")) return false;
        hostAndPort = authority.substr(at + 1);
    }
    std::string_view host = hostAndPort;
    const auto closingBracket = hostAndPort.rfind(']');
    const auto colon = hostAndPort.rfind(':');
    // A colon after the closing bracket, or any colon when there is no bracket, starts a port of
    // digits only, possibly empty. "localhost:80" splits into "localhost" and "80", while in
    // "[::1]" the last colon is inside the brackets.
    if (colon != std::string_view::npos && (closingBracket == std::string_view::npos || colon > closingBracket)) {
        host = hostAndPort.substr(0, colon);
        for (char c : hostAndPort.substr(colon + 1)) {
            if (!isDigit(c)) return false;
        }
    }
    return isValidHost(host);
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return std::nullopt;
        out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
        i += 2;
    }
    // Pure ASCII output skips the UTF-8 check. "%FF" decodes to a lone byte that is not valid
    // UTF-8, so the result is absent.
    if (!isAscii(out) && !utf8::isValid(out)) return std::nullopt;
    return out;
}

std::optional<CompanionRequestTarget> CompanionRequestTarget::parse(std::string_view rawTarget) {
    // The target continues the authority of the fixed base until its first "/", "?" or "#".
    const auto authorityEnd = rawTarget.find_first_of("/?#");
    // An authority end of 0 means the target starts with "/", "?" or "#", so there is no authority
    // text to check. min turns npos into the whole target.
    if (authorityEnd != 0) {
        const std::string authority =
            std::string(kBaseAuthority) + std::string(rawTarget.substr(0, std::min(authorityEnd, rawTarget.size())));
        if (!isValidAuthority(authority)) return std::nullopt;
    }
    // With no "/", "?" or "#" the whole target was authority, so the path is empty and there are
    // no query items.
    if (authorityEnd == std::string_view::npos) return CompanionRequestTarget{};

    std::string_view rest = rawTarget.substr(authorityEnd);
    std::string_view fragment;
    bool hasFragment = false;
    // The fragment is cut off first, so a "?" inside it does not start a query. It is validated
    // below and then discarded.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        hasFragment = true;
        rest = rest.substr(0, hash);
    }
    std::string_view encodedPath = rest;
    std::optional<std::string_view> encodedQuery;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        encodedPath = rest.substr(0, question);
        encodedQuery = rest.substr(question + 1);
    }
    if (!isEncodedComponent(encodedPath, ":@/")) return std::nullopt;
    if (encodedQuery && !isEncodedComponent(*encodedQuery, ":@/?")) return std::nullopt;
    if (hasFragment && !isEncodedComponent(fragment, ":@/?")) return std::nullopt;

    CompanionRequestTarget target;
    // Escapes are already well formed here, so only invalid UTF-8 can make decoding fail; that
    // yields an empty path rather than a refusal.
    target.path = percentDecode(encodedPath).value_or("");
    // A lone "?" yields no items. In "a&&b" the empty middle item stores an empty name with an
    // empty value.
    if (encodedQuery && !encodedQuery->empty()) {
        std::string_view query = *encodedQuery;
        while (true) {
            const auto amp = query.find('&');
            const std::string_view item = query.substr(0, amp);
            const auto equals = item.find('=');
            // An item without "=", as in "?Flag", gets an empty value and the name "flag"; "+"
            // stays "+".
            const std::string name = percentDecode(item.substr(0, equals)).value_or("");
            std::string value;
            if (equals != std::string_view::npos) value = percentDecode(item.substr(equals + 1)).value_or("");
            // Duplicate names, compared after lower-casing, keep the last value: "?A=1&a=2" gives
            // {"a": "2"}.
            target.queryItems[lowerCased(name)] = std::move(value);
            if (amp == std::string_view::npos) break;
            query = query.substr(amp + 1);
        }
    }
    return target;
}

}  // namespace corvane
