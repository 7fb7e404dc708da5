/*
 * Places incoming files without ever replacing an existing entry. Names are sanitised, a free name
 * is found by probing the folder, and the content is first written as a hidden mkostemp/mkdtemp
 * item inside the target folder itself. moveToFreeName then renames that staged item with a rename
 * that refuses to overwrite. It probes again and retries when another writer takes the name
 * between the probe and the rename. Staging in the target folder keeps the final rename within one
 * file system. Failures surface as std::system_error whose message names the failing call and
 * path.
 */
#include "core/android/AndroidFilePlacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <unicode/uchar.h>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane::AndroidFilePlacement {
namespace {

// Other writers may take each free name just before us; give up after this many.
constexpr int kMaxAttempts = 100;

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// mkostemp and mkdtemp replace the six X's with unique characters, and the leading dot hides the
// item while it is staged.
std::string stagingTemplate(const std::filesystem::path& directory) {
    return (directory / ".corvane-incoming-XXXXXX").string();
}

// renameat2 refuses to overwrite; where a file system does not offer that,
// a hard link is just as exclusive for plain files.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Returns an errno value instead of throwing; 0 means moved.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL or ENOSYS means the flag or the call is not supported here. Any other error, EEXIST
    // included, goes straight back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link fails with EEXIST when the target exists, just like RENAME_NOREPLACE. The source name
    // is then removed so only the target remains.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

bool isTaken(const std::filesystem::path& path) {
    std::error_code error;
    // Anything but a clear "nothing there" counts as taken.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// True for characters that safeFileName replaces with '_'.
bool isReplacedInFileName(char32_t c) {
    switch (c) {
        case U'/': case U':': case U'\\': case U'*': case U'?': case U'"': case U'<': case U'>': case U'|':
            return true;
        default: {
            // Control and format characters: the latter include the bidirectional
            // overrides that make a name look different from what it is.
            const auto type = u_charType(static_cast<UChar32>(c));
            return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
        }
    }
}

}  // namespace

std::string safeFileName(std::string_view rawName) {
    // Invalid UTF-8 is repaired first, so utf8::next below only ever walks whole characters.
    const std::string name = utf8::repair(rawName);
    // Backslashes are turned into slashes so both kinds of separator cut off folder parts:
    // "a\\b/c.png" keeps only "c.png". If splitting yields no pieces, the whole repaired name is
    // used.
    const std::string slashed = text::replaceAll(name, "\\", "/");
    const auto pieces = text::split(slashed, '/', true);
    const std::string_view last = pieces.empty() ? std::string_view(name) : pieces.back();
    std::string mapped;
    for (std::size_t pos = 0; pos < last.size();) {
        const char32_t c = utf8::next(last, pos);
        if (isReplacedInFileName(c))
            mapped.push_back('_');
        else
            utf8::append(mapped, c);
    }
    std::string result = text::trim(mapped);
    // Removes all leading dots so the result is neither hidden nor a relative step: "..secret.txt"
    // becomes "secret.txt". For an all-dot name, find_first_not_of returns npos, std::min clamps
    // it to the size, the string is emptied, and the fallback name is used.
    result.erase(0, std::min(result.find_first_not_of('.'), result.size()));
    // Any ".." left inside becomes "_", so "a..b" becomes "a_b".
    result = text::replaceAll(result, "..", "_");
    return result.empty() ? "corvane-file.bin" : result;
}

std::filesystem::path freeLocation(const std::filesystem::path& directory, std::string_view fileName) {
    const std::filesystem::path direct = directory / std::string(fileName);
    if (!isTaken(direct)) return direct;
    // A name whose only "." is its first character has no extension.
    const auto dot = fileName.rfind('.');
    // The split is at the last dot. "photo.png" becomes "photo (1).png", "archive.tar.gz" becomes
    // "archive.tar (1).gz", and ".bashrc" becomes ".bashrc (1)". "name." has an empty extension
    // and becomes "name (1)".
    const bool split = dot != std::string_view::npos && dot > 0;
    const std::string base(split ? fileName.substr(0, dot) : fileName);
    const std::string_view extension = split ? fileName.substr(dot + 1) : std::string_view();
    const std::string suffix = extension.empty() ? "" : "." + std::string(extension);
    for (int i = 1; i <= 9999; ++i) {
        auto candidate = directory / (base + " (" + std::to_string(i) + ")" + suffix);
        if (!isTaken(candidate)) return candidate;
    }
    // Once "base (1)" through "base (9999)" are all taken, a random UUID prefix is used without
    // probing.
    return directory / (Uuid::random().string() + "-" + std::string(fileName));
}

std::filesystem::path writeStagingFile(const std::filesystem::path& directory, std::string_view bytes) {
    std::string name = stagingTemplate(directory);
    // O_CLOEXEC keeps the descriptor from being inherited by child processes spawned while the
    // file is open.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throwErrno(errno, "mkstemp " + name);
    std::size_t written = 0;
    int error = 0;
    // Partial writes continue from `written`, and EINTR is retried. The first real error stops the
    // loop.
    while (written < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    // fsync runs before the file can be renamed into view, so its data is on disk when it appears
    // under its final name. A close error is kept only when nothing failed earlier, so the first
    // error is the one reported.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // On any failure the partly written staging file is removed before throwing.
    if (error != 0) {
        ::unlink(name.c_str());
        throwErrno(error, "write " + name);
    }
    return name;
}

std::filesystem::path makeStagingDirectory(const std::filesystem::path& directory) {
    std::string name = stagingTemplate(directory);
    // mkdtemp creates the folder with mode 0700, readable only by its owner.
    if (::mkdtemp(name.data()) == nullptr) throwErrno(errno, "mkdtemp " + name);
    return name;
}

std::filesystem::path moveToFreeName(const std::filesystem::path& staged, const std::filesystem::path& directory,
                                     std::string_view fileName) {
    // Each attempt probes again, because the name freeLocation chose can be taken before the
    // rename. Only EEXIST leads to another attempt; every other error throws at once.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const auto target = freeLocation(directory, fileName);
        const int error = renameNoReplace(staged, target);
        if (error == 0) return target;
        if (error != EEXIST) throwErrno(error, "rename to " + target.string());
    }
    // After kMaxAttempts lost races, gives up with EEXIST, leaving the staged item where it is.
    throwErrno(EEXIST, "no free name for " + std::string(fileName) + " in " + directory.string());
}

}  // namespace corvane::AndroidFilePlacement
