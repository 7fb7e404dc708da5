#include "cli/CommandSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "kit/foundation/Text.hpp"
#include "kit/localization/LocalizedError.hpp"

namespace corvane::cli {

std::string oneLine(std::string_view message) {
    std::string line;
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
    } catch (const LocalizedError& error) {
        std::cerr << oneLine(error.errorDescription()) << "\n";
    } catch (const std::exception& error) {
        std::cerr << oneLine(error.what()) << "\n";
    }
    return 1;
}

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
            if (i + 1 < row.size()) line += std::string(widths[i] - text::characterCount(row[i]) + 2, ' ');
        }
        std::cout << line << "\n";
    }
}

std::vector<std::string> toolDirectoriesFromEnvironment() {
    std::vector<std::string> directories;
    if (const char* dirs = std::getenv("CORVANE_TOOL_DIRS"))
        for (const auto dir : text::split(dirs, ':', true)) directories.emplace_back(dir);
    return directories;
}

}  // namespace corvane::cli
