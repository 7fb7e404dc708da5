// Tool output that is garbage, truncated or not UTF-8 must never crash the
// adb parsers or the log-line assembly, nor reach the terminal with control
// characters; a path quoted for the device's shell stays one word.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/android/AndroidADBParser.hpp"
#include "core/android/AndroidLogLineAssembler.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const auto& device : AndroidADBParser::parseDevicesOutput(text, TimePoint{})) (void)device.displayName();
    if (const auto battery = AndroidADBParser::parseDumpsysBattery(text)) (void)battery->formattedTemperature();
    if (const auto resolution = AndroidADBParser::parseWindowManagerSize(text)) (void)resolution->displayString();
    (void)AndroidADBParser::parseWiFiIPAddress(text);
    (void)AndroidADBParser::isValidIPv4(text);
    (void)AndroidADBParser::isValidHostPort(text);
    if (const auto size = AndroidADBParser::parseRemoteFileSize(text); size && *size < 0) __builtin_trap();
    // A quoted word is one word: it opens and closes with a quote, and no quote inside stands alone.
    const std::string quoted = AndroidADBParser::shellQuoted(text);
    if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'') __builtin_trap();
    if (text::replaceAll(quoted.substr(1, quoted.size() - 2), "'\\''", "").find('\'') != std::string::npos) __builtin_trap();
    ScrcpyLaunchOptions options;
    options.windowTitle = std::string(text);
    (void)AndroidADBParser::buildScrcpyArguments(text, ScrcpyPreset::balanced, options);

    // The same bytes as a log stream, cut into reads of varying size, with a small tail bound.
    AndroidLogLineAssembler assembler(64);
    std::size_t offset = 0, step = 1;
    while (offset < text.size()) {
        (void)assembler.feed(text.substr(offset, step));
        offset += step;
        step = step % 13 + 1;
    }
    (void)assembler.finish();

    // What the terminal gets of device text: valid UTF-8 without a control character but tab.
    const std::string shown = text::escapeControlCharacters(text);
    if (!utf8::isValid(shown)) __builtin_trap();
    for (std::size_t pos = 0; pos < shown.size();) {
        const char32_t c = utf8::next(shown, pos);
        if ((c < 0x20 && c != U'\t') || (c >= 0x7F && c <= 0x9F)) __builtin_trap();
    }
    return 0;
}
