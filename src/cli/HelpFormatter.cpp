/*
 * A CLI11 formatter that wraps all help text to a width and lets commands supply their own
 * positional usage. setPositionalUsage stores that text in a process-wide map keyed by the
 * command's address; make_usage reads it and otherwise builds the positional part from CLI11's
 * option usages. make_help passes CLI11's own help through wrap, which splits at line feeds and
 * wraps each line, indenting continuations under the description column.
 */
#include "cli/HelpFormatter.hpp"

#include <map>

#include "kit/foundation/Text.hpp"

namespace corvane::cli {
namespace {

// Function-local static, so all formatters share one map; entries are keyed by address and are
// never removed.
std::map<const CLI::App*, std::string>& usages() {
    static std::map<const CLI::App*, std::string> map;
    return map;
}

// Byte offset of the `count`th character of `line` (UTF-8).
std::size_t byteOffset(std::string_view line, std::size_t count) {
    // Continuation bytes (10xxxxxx) are skipped, so counting one character of the two-byte "é"
    // gives offset 2.
    std::size_t offset = 0;
    for (std::size_t seen = 0; offset < line.size() && seen < count; ++seen) {
        ++offset;
        while (offset < line.size() && (static_cast<unsigned char>(line[offset]) & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

std::string wrapLine(std::string_view line, std::size_t width) {
    const std::size_t leading = line.find_first_not_of(' ');
    // Blank lines and lines that already fit are returned unchanged.
    if (leading == std::string_view::npos || text::characterCount(line) <= width) return std::string(line);
    // The description column: after the first run of two blanks past the line's first word.
    std::size_t indent = leading;
    if (const auto gap = line.find("  ", leading); gap != std::string_view::npos) {
        const auto column = line.find_first_not_of(' ', gap);
        // Only a column in the left half is used; otherwise continuations fall back to the line's
        // own indent. For "  -s,--serial  Device serial" the leading blanks are 2, the gap starts
        // at 13 and the column is 15.
        if (column != std::string_view::npos && column < width / 2) indent = column;
    }
    std::string wrapped;
    std::string_view rest = line;
    bool first = true;
    while (true) {
        // Continuation lines lose the indent from their room.
        const std::size_t room = first ? width : width - indent;
        if (text::characterCount(rest) <= room) {
            wrapped += rest;
            return wrapped;
        }
        const std::size_t limit = byteOffset(rest, room);
        std::size_t cut = rest.rfind(' ', limit);
        const std::size_t floor = first ? indent : 0;
        // On the first line a blank inside the option column is not a valid break, so the search
        // moves past the limit instead.
        if (cut == std::string_view::npos || cut <= floor) {
            cut = rest.find(' ', limit);  // one word longer than the room stays whole
            if (cut == std::string_view::npos) {
                wrapped += rest;
                return wrapped;
            }
        }
        wrapped += rest.substr(0, cut);
        while (!wrapped.empty() && wrapped.back() == ' ') wrapped.pop_back();
        wrapped += "\n" + std::string(indent, ' ');
        rest = rest.substr(cut);
        // Blanks at the break are dropped so the continuation starts right after the added indent.
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        first = false;
    }
}

}  // namespace

void HelpFormatter::setPositionalUsage(const CLI::App* command, std::string usage) {
    usages()[command] = std::move(usage);
}

std::string HelpFormatter::positionalUsage(const CLI::App* command) {
    const auto found = usages().find(command);
    return found == usages().end() ? std::string() : found->second;
}

std::string HelpFormatter::wrap(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t start = 0;
    // The <= keeps a trailing line feed: "a\n" produces "a", the feed and a final empty line.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        out += wrapLine(line, width);
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
    // wrap uses its default width here.
    return wrap(CLI::Formatter::make_help(app, std::move(name), mode));
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string positional = positionalUsage(app);
    if (positional.empty()) {
        // Without a stored usage, CLI11's usage of each positional is joined with blanks.
        for (const CLI::Option* option : app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
            positional += (positional.empty() ? "" : " ") + make_option_usage(option);
    }
    std::string usage = get_label("Usage") + ": " + name;
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty()) usage += " [OPTIONS]";
    if (!positional.empty()) usage += " " + positional;
    const bool hasCommands =
        !app->get_subcommands([](const CLI::App* sub) { return !sub->get_disabled() && !sub->get_name().empty(); })
             .empty();
    // Only enabled, named subcommands count; COMMAND is shown without brackets when at least one
    // subcommand is required.
    if (hasCommands) usage += app->get_require_subcommand_min() == 0 ? " [COMMAND]" : " COMMAND";
    return usage + "\n";
}

}  // namespace corvane::cli
