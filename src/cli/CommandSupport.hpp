#pragma once

// Helpers that command families share: one-line error reports, the exit
// statuses, the tool folders of CORVANE_TOOL_DIRS and JSON output.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "kit/localization/LocalizedError.hpp"

namespace corvane::cli {

// Exit statuses: 0 done, 1 the work failed, 2 the command line cannot be carried out as typed.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A failure that the command line itself reports: "corvane: " and the
// description on standard error, then `status` (kExitUsage for a command
// typed wrongly, kExitFailure for work that failed).
class CommandLineError : public LocalizedError {
public:
    static CommandLineError usage(std::string en, std::string tr) { return {kExitUsage, std::move(en), std::move(tr)}; }
    static CommandLineError failure(std::string en, std::string tr) { return {kExitFailure, std::move(en), std::move(tr)}; }

    int status() const { return status_; }
    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

private:
    CommandLineError(int status, std::string en, std::string tr)
        : status_(status), en_(std::move(en)), tr_(std::move(tr)) {}
    int status_;
    std::string en_, tr_;
};

// A usage error for `typed`, which is none of `names` (each as the help shows
// it): "unknown WHAT "TYPED"; did you mean 'NAME'?" for a typing mistake, else
// "unknown WHAT "TYPED" (known: NAMES)".
CommandLineError unknownName(const std::string& what, const std::string& whatTurkish, std::string_view typed,
                             const std::vector<std::string>& names);

// Tool output can span lines; an error message on the terminal takes one, with
// control characters made visible so that a device cannot drive the terminal.
std::string oneLine(std::string_view message);
// Runs one command body; any failure becomes one line on standard error and
// status 1 (a CommandLineError: its own line and status).
int reportingErrors(const std::function<int()>& body);
// Makes `body` the command's action; its status becomes `exitStatus`.
void bindCommand(CLI::App* command, int& exitStatus, std::function<int()> body);
// The "Examples" section of a command's help (and of the manual page).
void setExamples(CLI::App* command, const std::vector<std::string>& examples);
// Prints rows as columns separated by two blanks, widths in user-perceived characters.
void printTable(const std::vector<std::vector<std::string>>& rows);
// The folders of CORVANE_TOOL_DIRS (separated by ":"), searched for tools before the usual places.
std::vector<std::string> toolDirectoriesFromEnvironment();
// An environment variable's value; nothing when it is unset or empty.
std::optional<std::string> environmentValue(const char* name);
// The one form of every --json output: indented by two, invalid UTF-8 replaced, ending in a line feed.
void printJSON(const nlohmann::json& value);
// True when the descriptor is a terminal (progress lines and readable output go only there).
bool isTerminal(int fd);

}  // namespace corvane::cli
