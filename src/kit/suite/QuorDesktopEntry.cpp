/*
 * Reads the Exec key of a desktop entry's main group and splits its value into an argument vector.
 * execValue scans the entry line by line and remembers whether the last group header was "[Desktop
 * Entry]". execCommand then walks the value one character at a time, tracking quote state and
 * whether the current argument holds only a field code. Its finish lambda closes an argument at
 * each unquoted blank and once more at the end.
 */
#include "kit/suite/QuorDesktopEntry.hpp"

#include "kit/foundation/Text.hpp"

namespace corvane::QuorDesktopEntry {
namespace {

std::optional<std::string> execValue(std::string_view desktopEntry) {
    bool inMainGroup = false;
    for (const auto rawLine : text::splitLines(desktopEntry)) {
        const auto line = text::trimBlanks(rawLine);
        if (line.starts_with('[')) {
            // Any other header, such as a desktop action group, ends the main group, so an Exec
            // line there is never taken.
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup && line.starts_with("Exec")) {
            // Blanks are allowed between the key and '='. A longer key such as "ExecFoo" leaves
            // "Foo", fails the '=' check and is skipped.
            const auto rest = text::trimBlanks(line.substr(4));
            if (rest.starts_with('=')) return std::string(text::trimBlanks(rest.substr(1)));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> execCommand(std::string_view desktopEntry) {
    const auto value = execValue(desktopEntry);
    if (!value) return std::nullopt;
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false, fieldCodeOnly = false;
    auto finish = [&] {
        // An argument made only of a field code is dropped: "%f" gives nothing, while "a%fb" gives
        // "ab". A quoted empty string, "", still gives an empty argument because inArgument is
        // set.
        if (inArgument && !(fieldCodeOnly && current.empty())) arguments.push_back(current);
        current.clear();
        inArgument = quoted = fieldCodeOnly = false;
    };
    for (std::size_t i = 0; i < value->size(); ++i) {
        const char c = (*value)[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < value->size()) {
                current += (*value)[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            finish();
        } else if (c == '"') {
            inArgument = quoted = true;
        } else if (c == '%' && i + 1 < value->size()) {
            inArgument = true;
            const char code = (*value)[++i];
            if (code == '%') current += '%';
            else fieldCodeOnly = current.empty();
        } else {
            inArgument = true;
            current += c;
        }
    }
    // An opening quote that is never closed makes the whole command invalid, not just its last
    // argument.
    if (quoted) return std::nullopt;
    finish();
    return arguments;
}

}  // namespace corvane::QuorDesktopEntry
