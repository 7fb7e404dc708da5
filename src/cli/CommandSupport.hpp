#pragma once

// Helpers that command families share: one-line error reports and the tool
// folders of CORVANE_TOOL_DIRS.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

// Tool output can span lines; an error message on the terminal takes one, with
// control characters made visible so that a device cannot drive the terminal.
std::string oneLine(std::string_view message);
// Runs one command body; any failure becomes one line on standard error and status 1.
int reportingErrors(const std::function<int()>& body);
// Prints rows as columns separated by two blanks, widths in user-perceived characters.
void printTable(const std::vector<std::vector<std::string>>& rows);
// The folders of CORVANE_TOOL_DIRS (separated by ":"), searched for tools before the usual places.
std::vector<std::string> toolDirectoriesFromEnvironment();

}  // namespace corvane::cli
