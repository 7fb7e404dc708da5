#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::QuorDesktopEntry {

// The argument vector of the "Exec" key of a desktop entry's [Desktop Entry]
// group: quoted arguments unquoted, field codes (%f, %U, ...) left out, "%%"
// read as "%". Nothing without an Exec key or with unbalanced quotes.
std::optional<std::vector<std::string>> execCommand(std::string_view desktopEntry);

}  // namespace corvane::QuorDesktopEntry
