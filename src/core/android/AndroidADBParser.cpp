/*
 * Turns the text that adb prints into device, battery, screen-size, file-size and address records,
 * and builds scrcpy's argument vector. Each parser splits the whole output with `lines`, which
 * decodes UTF-8 and breaks at every Unicode line separator. It then trims each piece and often
 * splits it at white space with `tokens`. Both helpers return views into the caller's text, so
 * that text must outlive their results. Device lines go through `deviceState` and the key-prefix
 * constants, sizes go through `parseDimensionPair`, and the scrcpy builder reads the static preset
 * table; no function keeps state between calls.
 */
#include "core/android/AndroidADBParser.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane::AndroidADBParser {
namespace {

// LF, VT, FF and CR (0x0A to 0x0D), NEL and the Unicode line and paragraph separators, tested on
// whole decoded code points so a multi-byte separator ends a line as one character.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Pieces between line breaks; CR LF gives an empty piece, which callers skip after trimming.
std::vector<std::string_view> lines(std::string_view s) {
    std::vector<std::string_view> result;
    std::size_t start = 0, pos = 0;
    while (pos < s.size()) {
        const std::size_t at = pos;
        // `at` keeps the offset from before `utf8::next` moves `pos` past the character, so the
        // break is left out of both pieces; "a\r\nb" gives "a", "" and "b".
        if (isLineBreak(utf8::next(s, pos))) {
            result.push_back(s.substr(start, at - start));
            start = pos;
        }
    }
    // The tail after the last break is always added: empty input gives one empty piece, and text
    // ending in a break gives a trailing empty one.
    result.push_back(s.substr(start));
    return result;
}

// The line split at runs of white space, empty pieces dropped.
std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> result;
    std::size_t start = 0, pos = 0;
    bool inToken = false;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const bool space = text::isWhiteSpace(utf8::next(s, pos));
        // A token ends at the first space after non-space and starts at the first non-space after
        // space; "  ab  c" gives "ab" and "c".
        if (space && inToken) result.push_back(s.substr(start, at - start));
        if (!space && !inToken) start = at;
        inToken = !space;
    }
    // A token running to the end of the text has no closing space, so it is flushed here.
    if (inToken) result.push_back(s.substr(start));
    return result;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// A width and height of at least 1 each; both 0 when the text held none.
struct Dimensions {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool isValid() const { return width >= 1 && height >= 1; }
};

// "1080x2400" (or with "×"): exactly two integers of at least 1.
Dimensions parseDimensionPair(std::string_view s) {
    // Lower-casing lets "X" separate too, and "×" becomes "x", so "1080 × 2400" splits into "1080
    // " and " 2400", which are trimmed before parsing.
    const std::string normalized = text::replaceAll(text::lower(s), "\u00D7", "x");
    const auto pieces = text::split(normalized, 'x', true);
    // Empty pieces are dropped by the split, so "1080xx2400" still gives two; "1080x2400x3" gives
    // three and yields the invalid 0 by 0.
    if (pieces.size() != 2) return {};
    const auto width = text::parseInt64(text::trimBlanks(pieces[0]));
    const auto height = text::parseInt64(text::trimBlanks(pieces[1]));
    if (!width || !height || *width < 1 || *height < 1) return {};
    return {*width, *height};
}

// The "key:value" tokens that follow the state on a device line.
constexpr std::string_view kUSBPrefix = "usb:";
constexpr std::string_view kProductPrefix = "product:";
constexpr std::string_view kModelPrefix = "model:";
constexpr std::string_view kDeviceCodeNamePrefix = "device:";
constexpr std::string_view kTransportIDPrefix = "transport_id:";

// Ends the state scan in `deviceState` at the first key token, so a "no permissions" state without
// a ";" stops before "usb:" or "product:".
bool isKeyToken(std::string_view token) {
    for (const auto prefix : {kUSBPrefix, kProductPrefix, kModelPrefix, kDeviceCodeNamePrefix, kTransportIDPrefix})
        if (token.starts_with(prefix)) return true;
    return false;
}

// The state text of a device line and the index of the first token after it.
// The state is one token, except adb's "no permissions" on Linux, which goes on
// with the udev problem in parentheses and "; see [URL]": that state keeps
// adb's words up to the ";" outside the parentheses, so that its label tells the
// user what to fix ("no permissions (missing udev rules? user is in the plugdev
// group)"); the link is dropped.
std::pair<std::string, std::size_t> deviceState(const std::vector<std::string_view>& parts) {
    // Any other state is the single token after the serial: "emulator-5554 device product:sdk"
    // gives "device", with keys read from index 2.
    if (parts.size() < 3 || parts[1] != "no" || (parts[2] != "permissions" && parts[2] != "permissions;"))
        return {std::string(parts[1]), 2};
    std::string state;
    int depth = 0;
    std::size_t next = 1;
    // Words are joined with single spaces; parentheses are counted so that a ";" inside them does
    // not end the state.
    while (next < parts.size() && !isKeyToken(parts[next])) {
        const std::string_view word = parts[next++];
        std::size_t cut = word.size();
        for (std::size_t i = 0; i < word.size() && cut == word.size(); ++i) {
            if (word[i] == '(') ++depth;
            if (word[i] == ')' && depth > 0) --depth;
            // The scan of a word stops at its first ";" outside parentheses: in "group);" the ")"
            // brings the depth back to 0, the cut falls at index 6 and "group)" is kept.
            if (word[i] == ';' && depth == 0) cut = i;
        }
        // A word that is only ";" adds nothing; after a cut the loop ends with `next` past that
        // word, so "see" and the link go to the key scan, which ignores them.
        if (cut > 0) {
            if (!state.empty()) state += ' ';
            state += word.substr(0, cut);
        }
        if (cut < word.size()) break;
    }
    return {std::move(state), next};
}

struct PresetArguments {
    ScrcpyPreset::Value preset;
    std::vector<std::string_view> arguments;
};

// Built once on first use; a preset missing from the table adds no arguments.
const std::array<PresetArguments, 5>& presetArguments() {
    static const std::array<PresetArguments, 5> table{{
        {ScrcpyPreset::ultra60fps, {"--max-fps", "60", "--video-bit-rate", "16M", "--max-size", "1920"}},
        {ScrcpyPreset::balanced, {"--max-fps", "60", "--video-bit-rate", "8M", "--max-size", "1440"}},
        {ScrcpyPreset::lowLatencyWifi,
         {"--max-fps", "45", "--video-bit-rate", "4M", "--max-size", "1080", "--video-buffer", "0", "--audio-buffer",
          "30"}},
        {ScrcpyPreset::noAudioPresentation, {"--max-fps", "60", "--no-audio", "--stay-awake", "--show-touches"}},
        {ScrcpyPreset::keepScreenOff, {"--max-fps", "60", "--turn-screen-off", "--stay-awake", "--power-off-on-close"}},
    }};
    return table;
}

}  // namespace

std::vector<AndroidDevice> parseDevicesOutput(std::string_view output, TimePoint now) {
    std::vector<AndroidDevice> devices;
    for (const auto rawLine : lines(output)) {
        const std::string line = text::trim(rawLine);
        if (line.empty() || line.starts_with("List of devices") || line.starts_with("*")) continue;
        const auto parts = tokens(line);
        // A device line needs at least a serial and a state.
        if (parts.size() < 2) continue;

        AndroidDevice device;
        device.serial = std::string(parts[0]);
        const auto [state, firstKeyToken] = deviceState(parts);
        device.state = AndroidDeviceState::fromRawToken(state);
        // Each key prefix points at the field it fills; a key seen twice keeps its last value.
        const std::pair<std::string_view, std::optional<std::string>*> fields[] = {
            {kProductPrefix, &device.product},
            {kModelPrefix, &device.modelToken},
            {kDeviceCodeNamePrefix, &device.deviceCodeName},
            {kTransportIDPrefix, &device.transportID},
        };
        bool hasUSBToken = false;
        for (std::size_t i = firstKeyToken; i < parts.size(); ++i) {
            const std::string_view token = parts[i];
            if (token.starts_with(kUSBPrefix)) hasUSBToken = true;
            for (const auto& [prefix, field] : fields)
                if (token.starts_with(prefix)) *field = std::string(token.substr(prefix.size()));
        }
        const bool networkSerial = contains(device.serial, ":") || contains(device.serial, "._adb-tls-connect._tcp") ||
                                   contains(device.serial, "._adb._tcp");
        device.transport = !hasUSBToken && networkSerial ? AndroidTransport::wifi : AndroidTransport::usb;
        device.lastSeen = now;
        devices.push_back(std::move(device));
    }
    return devices;
}

std::optional<AndroidBatteryTelemetry> parseDumpsysBattery(std::string_view output) {
    // A later line of the same key replaces the earlier value, and an unreadable number there
    // clears it; voltage alone is kept.
    std::optional<std::int64_t> level, temperature, status, voltage;
    bool acPowered = false, usbPowered = false, wirelessPowered = false;
    for (const auto rawLine : lines(output)) {
        const std::string line = text::trim(rawLine);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Keys match lower-cased, so "AC powered" and "ac powered" are one key; the value is
        // everything after the first colon.
        const std::string key = text::lower(text::trimBlanks(std::string_view(line).substr(0, colon)));
        const std::string_view value = text::trimBlanks(std::string_view(line).substr(colon + 1));
        if (key == "level")
            level = text::parseInt64(value);
        else if (key == "temperature")
            temperature = text::parseInt64(value);
        else if (key == "status")
            status = text::parseInt64(value);
        else if (key == "ac powered")
            acPowered = text::lower(value) == "true";
        else if (key == "usb powered")
            usbPowered = text::lower(value) == "true";
        else if (key == "wireless powered")
            wirelessPowered = text::lower(value) == "true";
        else if (key == "voltage") {
            // A zero or unreadable voltage keeps what an earlier line gave.
            if (const auto v = text::parseInt64(value); v && *v >= 1) voltage = v;
        }
    }
    if (!level) return std::nullopt;

    const bool anyPower = acPowered || usbPowered || wirelessPowered;
    // Status 2 means charging and 3 not charging; any other or missing status falls back to
    // whether a power source is on, so status 5 (full) with USB power counts as charging.
    const bool charging = status == 2 ? true : status == 3 ? false : anyPower;
    // One source name, AC before Wireless before USB; no power source gives "Battery".
    const char* source = acPowered ? "AC" : wirelessPowered ? "Wireless" : usbPowered ? "USB" : "Battery";
    std::optional<double> celsius;
    // The value is in tenths of a degree: 312 becomes 31.2.
    if (temperature) celsius = static_cast<double>(*temperature) / 10.0;
    return AndroidBatteryTelemetry(*level, celsius, charging, status == 5, source, voltage);
}

std::optional<AndroidScreenResolution> parseWindowManagerSize(std::string_view output) {
    constexpr std::size_t kLabelLength = 14;  // "physical size:" and "override size:" alike
    // A later line of the same label replaces the earlier size, also with an unreadable one.
    Dimensions physical, override_;
    for (const auto rawLine : lines(output)) {
        const std::string line = text::trim(rawLine);
        const bool isPhysical = text::startsWithIgnoringAsciiCase(line, "physical size:");
        const bool isOverride = text::startsWithIgnoringAsciiCase(line, "override size:");
        if (!isPhysical && !isOverride) continue;
        const Dimensions size = parseDimensionPair(text::trimBlanks(std::string_view(line).substr(kLabelLength)));
        if (isPhysical)
            physical = size;
        else
            override_ = size;
    }
    // A valid physical size carries a valid override; without one, a valid override stands in as
    // the main size.
    if (physical.isValid()) {
        AndroidScreenResolution resolution{physical.width, physical.height, std::nullopt, std::nullopt};
        if (override_.isValid()) {
            resolution.overrideWidth = override_.width;
            resolution.overrideHeight = override_.height;
        }
        return resolution;
    }
    if (override_.isValid()) return AndroidScreenResolution{override_.width, override_.height, std::nullopt, std::nullopt};
    return std::nullopt;
}

bool isValidIPv4(std::string_view textValue) {
    const auto pieces = text::split(textValue, '.', true);
    if (pieces.size() != 4) return false;
    return std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
        const auto value = text::parseInt64(piece);
        return value && *value >= 0 && *value <= 255;
    });
}

bool isValidHostPort(std::string_view address) {
    const auto colon = address.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view host = address.substr(0, colon);
    const std::string_view port = address.substr(colon + 1);
    // Digits only, at most five, before parsing; "host:0" and "host:70000" then fail the range.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto number = text::parseInt64(port);
    if (!number || *number < 1 || *number > 65535) return false;
    // One token spanning the whole host means no white space anywhere in it: "a b:5555" gives two
    // tokens and is refused.
    return !host.starts_with("-") && tokens(host).size() == 1 && tokens(host)[0].size() == host.size();
}

std::optional<std::int64_t> parseRemoteFileSize(std::string_view statOutput) {
    const std::string line = text::trim(statOutput);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view mode = std::string_view(line).substr(0, colon), size = std::string_view(line).substr(colon + 1);
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // Eight hex digits at most keep the mode within `stoul`'s range; 18 decimal digits at most
    // keep the size within a signed 64-bit integer.
    if (mode.empty() || mode.size() > 8 || !std::all_of(mode.begin(), mode.end(), isHex)) return std::nullopt;
    if (size.empty() || size.size() > 18 || size.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    constexpr unsigned long kTypeMask = 0170000, kRegularFile = 0100000;
    // The file-type bits must be the regular-file type: 0x81a4 & 0170000 is 0100000, so
    // "81a4:1024" gives 1024, while a directory's "41ed:4096" gives nothing.
    if ((std::stoul(std::string(mode), nullptr, 16) & kTypeMask) != kRegularFile) return std::nullopt;
    return text::parseInt64(size);
}

// Example: it's becomes 'it'\''s', which the shell reads back as it's.
std::string shellQuoted(std::string_view word) { return "'" + text::replaceAll(word, "'", "'\\''") + "'"; }

std::optional<std::string> parseWiFiIPAddress(std::string_view ipRouteOutput) {
    std::optional<std::string> firstCandidate;
    for (const auto line : lines(ipRouteOutput)) {
        const auto parts = tokens(line);
        const auto src = std::find(parts.begin(), parts.end(), std::string_view("src"));
        // Only the token right after "src" is an address; a "src" at the end of a line is skipped.
        if (src == parts.end() || src + 1 == parts.end()) continue;
        const std::string_view candidate = *(src + 1);
        if (!isValidIPv4(candidate) || candidate.starts_with("127.")) continue;
        // A line mentioning "wlan" or "wifi" anywhere wins at once, over any earlier candidate.
        if (contains(line, "wlan") || contains(line, "wifi")) return std::string(candidate);
        if (!firstCandidate) firstCandidate = std::string(candidate);
    }
    return firstCandidate;
}

std::vector<std::string> buildScrcpyArguments(std::string_view serial, ScrcpyPreset preset,
                                              const ScrcpyLaunchOptions& options) {
    std::vector<std::string> arguments{"-s", std::string(serial)};
    for (const auto& entry : presetArguments())
        if (entry.preset == preset.value()) arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
    // Adds a flag only if the preset has not: keepScreenOff already carries "--stay-awake", so a
    // stay-awake override adds no second copy.
    const auto addOnce = [&](const char* flag) {
        if (std::find(arguments.begin(), arguments.end(), flag) == arguments.end()) arguments.emplace_back(flag);
    };
    // Comparing with true means a false value never takes away a flag the preset added.
    if (options.stayAwakeOverride == true) addOnce("--stay-awake");
    if (options.noAudioOverride == true) addOnce("--no-audio");
    if (options.alwaysOnTop) arguments.emplace_back("--always-on-top");
    // A title that trims to nothing adds no "--window-title", since that flag consumes the next
    // argument.
    if (options.windowTitle) {
        std::string title = text::trim(*options.windowTitle);
        if (!title.empty()) {
            arguments.emplace_back("--window-title");
            arguments.push_back(std::move(title));
        }
    }
    return arguments;
}

}  // namespace corvane::AndroidADBParser
