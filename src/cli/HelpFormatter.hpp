#pragma once

// The help texts: CLI11's layout, wrapped at 80 columns, with a usage line
// that shows a device command's optional serial before its own words.

#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace corvane::cli {

class HelpFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t kWidth = 80;

    // The positional part of `command`'s usage line, e.g. "[SERIAL] KEY".
    static void setPositionalUsage(const CLI::App* command, std::string usage);
    static std::string positionalUsage(const CLI::App* command);

    // Lines longer than `width` characters break at blanks; a continuation lines up
    // under the description column (after a run of two blanks) or the line's indent.
    static std::string wrap(std::string_view text, std::size_t width = kWidth);

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
};

}  // namespace corvane::cli
