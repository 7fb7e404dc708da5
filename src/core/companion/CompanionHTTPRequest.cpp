/*
 * Reads credentials and client descriptions out of a parsed request head. header and queryItem
 * give pointers into the request's maps, null when the name is absent. suppliedToken and
 * suppliedPIN try each source in a fixed order and pass over sources that are blank after
 * trimming; the device and platform names fall back to the first matching user-agent substring in
 * a table.
 */
#include "core/companion/CompanionHTTPRequest.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/companion/CompanionRequestTarget.hpp"
#include "core/companion/CompanionTextCase.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

using Guess = std::pair<std::string_view, std::string_view>;  // user-agent substring, result

// Tables are searched top to bottom and the first match wins, so an agent naming both "ipad" and
// "macintosh" counts as an iPad.
constexpr std::array<Guess, 6> kDeviceNames{{
    {"iphone", "iPhone"},
    {"ipad", "iPad"},
    {"android", "Android Phone"},
    {"macintosh", "Mac Browser"},
    {"windows", "Windows PC"},
    {"curl", "Webhook / CLI"},
}};

// "linux" comes after "android", so Android agents that also name Linux are reported as Android.
constexpr std::array<Guess, 6> kPlatforms{{
    {"iphone", "iOS"},
    {"ipad", "iPadOS"},
    {"android", "Android"},
    {"macintosh", "macOS"},
    {"windows", "Windows"},
    {"linux", "Linux"},
}};

template <std::size_t N>
std::optional<std::string_view> guessFromUserAgent(const CompanionHTTPRequest& request, const std::array<Guess, N>& table) {
    const std::string* agent = request.header("user-agent");
    if (!agent) return std::nullopt;
    // Lower-casing the agent once lets the lower-case needles match it in any case.
    const std::string lowered = lowerCased(*agent);
    for (const auto& [needle, result] : table) {
        if (lowered.find(needle) != std::string::npos) return result;
    }
    return std::nullopt;
}

// Turns a blank value into nothing, so callers fall through to their next source.
std::optional<std::string> nonEmpty(std::string value) {
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace

const std::string* CompanionHTTPRequest::header(const std::string& name) const {
    const auto it = headers.find(name);
    // The pointer stays valid while the request lives and its map is unchanged.
    return it == headers.end() ? nullptr : &it->second;
}

const std::string* CompanionHTTPRequest::queryItem(const std::string& name) const {
    const auto it = queryItems.find(name);
    return it == queryItems.end() ? nullptr : &it->second;
}

std::optional<std::string> CompanionHTTPRequest::suppliedToken() const {
    if (const auto* value = header("x-corvane-token")) {
        // A blank x-corvane-token falls through to the other sources.
        if (auto token = nonEmpty(text::trim(*value))) return token;
    }
    if (const auto* value = header("authorization")) {
        constexpr std::string_view scheme = "bearer ";
        const std::string trimmed = text::trim(*value);
        // The scheme is matched in any case, e.g. "Bearer abc" and "BEARER abc" both give "abc";
        // another scheme is ignored.
        if (text::startsWithIgnoringAsciiCase(trimmed, scheme)) {
            if (auto token = nonEmpty(text::trim(std::string_view(trimmed).substr(scheme.size())))) return token;
        }
    }
    // The query item is the last source; a blank one gives nothing.
    if (const auto* value = queryItem("token")) return nonEmpty(text::trim(*value));
    return std::nullopt;
}

std::optional<std::string> CompanionHTTPRequest::suppliedPIN() const {
    if (const auto* value = header("x-corvane-pin")) {
        if (auto pin = nonEmpty(text::trim(*value))) return pin;
    }
    if (const auto* value = queryItem("pin")) return nonEmpty(text::trim(*value));
    return std::nullopt;
}

std::string CompanionHTTPRequest::clientDeviceName() const {
    if (const auto* value = header("x-corvane-device")) {
        // A header that fails percent decoding, or decodes to blanks, falls back to the user-agent
        // guess.
        if (const auto decoded = percentDecode(*value)) {
            if (auto name = nonEmpty(text::trim(*decoded))) return *name;
        }
    }
    return std::string(guessFromUserAgent(*this, kDeviceNames).value_or("Mobile Companion"));
}

std::string CompanionHTTPRequest::clientPlatform() const {
    return std::string(guessFromUserAgent(*this, kPlatforms).value_or("Web"));
}

}  // namespace corvane
