#include "kit/process/QuorProgressText.hpp"

#include <cmath>

#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// A line longer than this is no progress line; the tail kept between chunks stays bounded.
constexpr std::size_t kLongestLine = 4096;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the escape sequence that begins at `start` (an ESC), as ECMA-48
// writes them: CSI "ESC [ params intermediates final", the strings OSC, DCS,
// SOS, PM and APC up to BEL or "ESC \\", and "ESC intermediates final". One
// that the line cuts off ends with it.
std::size_t escapeEnd(std::string_view line, std::size_t start) {
    std::size_t i = start + 1;
    if (i >= line.size()) return i;
    const char kind = line[i++];
    if (kind == '[') {
        while (i < line.size() && line[i] >= 0x20 && line[i] <= 0x3F) ++i;
        return i < line.size() && line[i] >= 0x40 && line[i] <= 0x7E ? i + 1 : i;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        for (; i < line.size(); ++i) {
            if (line[i] == '\a') return i + 1;
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '\\') return i + 2;
        }
        return i;
    }
    if (kind < 0x20 || kind > 0x7E) return start + 1;  // a lone ESC
    --i;
    while (i < line.size() && line[i] >= 0x20 && line[i] <= 0x2F) ++i;
    return i < line.size() ? i + 1 : i;
}

// adb's own progress lines: "[ 42%] PATH" and "[100%] PATH".
bool isProgressLine(std::string_view line) {
    const auto trimmed = text::trimBlanks(line);
    return trimmed.starts_with('[') && trimmed.find("%]") != std::string_view::npos &&
           QuorProgressText::percentIn(trimmed.substr(0, trimmed.find("%]") + 1)).has_value();
}

}  // namespace

std::string QuorProgressText::withoutEscapeSequences(std::string_view line) {
    std::string shown;
    std::size_t start = 0;
    for (std::size_t esc = line.find('\x1b'); esc != std::string_view::npos; esc = line.find('\x1b', start)) {
        shown.append(line.substr(start, esc - start));
        start = escapeEnd(line, esc);
    }
    if (start < line.size()) shown.append(line.substr(start));
    return shown;
}

std::optional<int> QuorProgressText::percentIn(std::string_view rawLine) {
    const std::string line = withoutEscapeSequences(rawLine);
    std::optional<int> found;
    for (std::size_t i = line.find('%'); i != std::string::npos; i = line.find('%', i + 1)) {
        std::size_t start = i;
        while (start > 0 && isDigit(line[start - 1]) && i - start < 3) --start;
        if (start == i || (start > 0 && isDigit(line[start - 1]))) continue;
        const int value = std::stoi(line.substr(start, i - start));
        if (value <= 100) found = value;
    }
    return found;
}

std::optional<int> QuorProgressText::feed(std::string_view chunk) {
    std::optional<int> found;
    pending_.append(chunk);
    std::size_t start = 0;
    for (std::size_t end = pending_.find_first_of("\r\n"); end != std::string::npos;
         end = pending_.find_first_of("\r\n", start)) {
        if (const auto percent = percentIn(std::string_view(pending_).substr(start, end - start))) found = percent;
        start = end + 1;
    }
    pending_.erase(0, start);
    if (pending_.size() > kLongestLine) pending_.erase(0, pending_.size() - kLongestLine);
    // On a terminal a redraw begins with "\r" and ends only when the next one
    // begins: the line being drawn counts too. Its digits come before the "%",
    // so a percentage found there is whole; an escape sequence cut off by the
    // chunk hides the rest of the line until it is complete.
    if (const auto percent = percentIn(pending_)) found = percent;
    return found;
}

std::string QuorProgressText::withoutProgressLines(std::string_view output) {
    std::string kept;
    std::size_t start = 0;
    while (start <= output.size()) {
        const std::size_t end = output.find_first_of("\r\n", start);
        const auto line =
            withoutEscapeSequences(output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!isProgressLine(line) && !text::trimBlanks(line).empty()) kept += line + "\n";
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!kept.empty()) kept.pop_back();
    return kept;
}

std::string QuorProgressText::byteCount(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes < 0 ? 0 : bytes);
    std::size_t unit = 0;
    while (value >= 1000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    return (unit == 0 ? std::to_string(static_cast<std::int64_t>(value)) : text::formatFixed(value, 1)) + " " +
           kUnits[unit];
}

QuorProgressText::Figures QuorProgressText::figuresAt(int percent, std::optional<std::int64_t> totalBytes,
                                                     double elapsedSeconds) {
    Figures figures;
    figures.percent = percent;
    const bool measurable = elapsedSeconds >= 0.5;  // a rate over less says nothing
    if (totalBytes) {
        figures.bytes = *totalBytes * percent / 100;
        figures.totalBytes = totalBytes;
        if (measurable) figures.bytesPerSecond = static_cast<double>(*figures.bytes) / elapsedSeconds;
    }
    if (percent > 0 && percent < 100 && measurable) figures.secondsLeft = elapsedSeconds * (100 - percent) / percent;
    return figures;
}

std::string QuorProgressText::line(const Figures& figures) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "  ") + part; };
    if (figures.percent) {
        const std::string number = std::to_string(*figures.percent);
        add(std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%");
    }
    if (figures.bytes)
        add(byteCount(*figures.bytes) + (figures.totalBytes ? " of " + byteCount(*figures.totalBytes) : ""));
    if (figures.bytesPerSecond && std::isfinite(*figures.bytesPerSecond))
        add(byteCount(static_cast<std::int64_t>(*figures.bytesPerSecond)) + "/s");
    if (figures.secondsLeft && std::isfinite(*figures.secondsLeft) && *figures.secondsLeft < 360000) {
        const auto seconds = static_cast<std::int64_t>(std::lround(*figures.secondsLeft));
        const std::string ss = std::to_string(seconds % 60);
        std::string left = std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
        if (seconds >= 3600) {
            const std::string mm = std::to_string((seconds / 60) % 60);
            left = std::to_string(seconds / 3600) + ":" + (mm.size() < 2 ? "0" : "") + mm + ":" + (ss.size() < 2 ? "0" : "") + ss;
        }
        add(left + " left");
    }
    return text;
}

}  // namespace corvane
