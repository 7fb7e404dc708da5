/*
 * Supplies the plumbing every command shares: localized usage and failure errors, one-line error
 * printing, command binding, help footers, column output, environment lookup and JSON printing.
 * bindCommand wraps each command body in reportingErrors, so an exception thrown inside a body
 * ends as a single line on standard error and a status written into the caller's exitStatus. Every
 * message passes through oneLine before printing, which folds it onto one line and escapes control
 * characters. toolDirectoriesFromEnvironment goes through environmentValue, so an empty
 * CORVANE_TOOL_DIRS gives no directories.
 */
#include "cli/CommandSupport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "cli/CommandNames.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane::cli {

// quorText picks the English or the Turkish text for the given language.
std::string CommandLineError::errorDescription(QuorLanguage language) const {
    return quorText(en_, tr_, language);
}

CommandLineError unknownName(const std::string& what, const std::string& whatTurkish, std::string_view typed,
                             const std::vector<std::string>& names) {
    const std::string shown = "\"" + text::escapeControlCharacters(typed) + "\"";
    // With a near match only that suggestion is shown; otherwise every known name is listed
    // comma-separated, so names {a, b} give "(known: a, b)".
    if (const auto near = names::nearest(typed, names)) {
        return CommandLineError::usage("unknown " + what + " " + shown + "; did you mean '" + *near + "'?",
                                       "bilinmeyen " + whatTurkish + " " + shown + "; '" + *near + "' mı demek istediniz?");
    }
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return CommandLineError::usage("unknown " + what + " " + shown + " (known: " + list + ")",
                                   "bilinmeyen " + whatTurkish + " " + shown + " (bilinenler: " + list + ")");
}

std::string oneLine(std::string_view message) {
    std::string line;
    // Each line is trimmed and blank ones are dropped, so "x\n  y\n" becomes "x y"; escaping runs
    // once, on the joined result.
    for (const auto piece : text::splitLines(message)) {
        const std::string trimmed = text::trim(piece);
        if (trimmed.empty()) continue;
        if (!line.empty()) line += ' ';
        line += trimmed;
    }
    return text::escapeControlCharacters(line);
}

int reportingErrors(const std::function<int()>& body) {
    try {
        return body();
    } catch (const CommandLineError& error) {
        // Standard output is flushed first so that whatever the body already printed appears
        // before the error line.
        std::cout << std::flush;
        // Only this branch adds the "corvane: " prefix and returns its own status; the other
        // branches fall through to kExitFailure. CommandLineError derives from LocalizedError, so
        // this catch must stay ahead of the next one or it would never run.
        std::cerr << "corvane: " << oneLine(error.errorDescription()) << "\n";
        return error.status();
    } catch (const LocalizedError& error) {
        std::cerr << oneLine(error.errorDescription()) << "\n";
    } catch (const std::exception& error) {
        std::cerr << oneLine(error.what()) << "\n";
    }
    return kExitFailure;
}

void bindCommand(CLI::App* command, int& exitStatus, std::function<int()> body) {
    // exitStatus is captured by reference, so the int must outlive the application's parse; body
    // is moved into the lambda.
    command->callback([&exitStatus, body = std::move(body)] { exitStatus = reportingErrors(body); });
}

void setExamples(CLI::App* command, const std::vector<std::string>& examples) {
    std::string footer = "Examples:";
    for (const auto& example : examples) footer += "\n  " + example;
    command->footer(footer);
}

// Two passes: the first takes each column's widest cell over all rows (rows may differ in length),
// the second pads. Rows {"ab","x"} and {"abcd","y"} give a first-column width of 4, so "ab" is
// followed by four blanks.
void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], text::characterCount(row[i]));
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell of a row is never padded; the others get the width minus their own
            // length plus two, 4 - 2 + 2 = 4 in the example above.
            if (i + 1 < row.size()) line += std::string(widths[i] - text::characterCount(row[i]) + 2, ' ');
        }
        std::cout << line << "\n";
    }
}

std::vector<std::string> toolDirectoriesFromEnvironment() {
    std::vector<std::string> directories;
    // Each piece of the colon-separated value becomes one directory, in the order typed.
    if (const auto dirs = environmentValue("CORVANE_TOOL_DIRS"))
        for (const auto dir : text::split(*dirs, ':', true)) directories.emplace_back(dir);
    return directories;
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // An empty value is treated the same as an unset one.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

void printJSON(const nlohmann::json& value) {
    // Indent of two, non-ASCII text left as is, and invalid UTF-8 replaced instead of making dump
    // throw.
    std::cout << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// isatty returns 1 only for a terminal, so any error result counts as not a terminal.
bool isTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace corvane::cli
