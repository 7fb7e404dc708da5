#include "kit/foundation/FileNames.hpp"

#include <unicode/uchar.h>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane::filenames {
namespace {

bool isTaken(const std::filesystem::path& path) {
    std::error_code error;
    // Anything but a clear "nothing there" counts as taken, so we never write over an item we cannot see.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

bool isReplacedInFileName(char32_t c) {
    switch (c) {
        case U'/': case U':': case U'\\': case U'*': case U'?': case U'"': case U'<': case U'>': case U'|':
            return true;
        default: {
            // Control and format characters (Cc, Cf): the latter include the bidirectional
            // overrides that make a name display differently from what it is.
            const auto type = u_charType(static_cast<UChar32>(c));
            return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
        }
    }
}

}  // namespace

std::string sanitize(std::string_view rawName) {
    // Names arrive from outside: bytes that are not UTF-8 become U+FFFD first.
    const std::string name = utf8::repair(rawName);
    const std::string slashed = text::replaceAll(name, "\\", "/");
    const auto pieces = text::split(slashed, '/', true);
    const std::string_view lastPiece = pieces.empty() ? std::string_view(name) : pieces.back();

    std::string mapped;
    mapped.reserve(lastPiece.size());
    for (std::size_t pos = 0; pos < lastPiece.size();) {
        const char32_t c = utf8::next(lastPiece, pos);
        if (isReplacedInFileName(c)) {
            mapped.push_back('_');
        } else {
            utf8::append(mapped, c);
        }
    }

    std::string result = text::trim(mapped);
    const auto firstNonDot = result.find_first_not_of('.');
    result.erase(0, firstNonDot == std::string::npos ? result.size() : firstNonDot);
    result = text::replaceAll(result, "..", "_");
    if (result.empty()) return "corvane-file.bin";
    return result;
}

std::filesystem::path freeLocation(const std::filesystem::path& directory, std::string_view fileName) {
    const std::filesystem::path direct = directory / std::string(fileName);
    if (!isTaken(direct)) return direct;

    // A name whose only "." is its first character (".profile") has no extension.
    const auto dot = fileName.rfind('.');
    const bool hasSeparator = dot != std::string_view::npos && dot > 0;
    const std::string_view base = hasSeparator ? fileName.substr(0, dot) : fileName;
    const std::string_view extension = hasSeparator ? fileName.substr(dot + 1) : std::string_view();

    for (int i = 1; i <= 9'999; ++i) {
        std::string candidate(base);
        candidate += " (" + std::to_string(i) + ")";
        if (!extension.empty()) {
            candidate += '.';
            candidate += extension;
        }
        auto path = directory / candidate;
        if (!isTaken(path)) return path;
    }
    return directory / (Uuid::random().string() + "-" + std::string(fileName));
}

}  // namespace corvane::filenames
