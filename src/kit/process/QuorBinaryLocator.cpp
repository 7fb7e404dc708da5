#include "kit/process/QuorBinaryLocator.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "kit/foundation/Text.hpp"

namespace corvane {
namespace {

// Where tools are commonly installed when the application's PATH is short
// (a desktop session started without the user's shell profile).
constexpr const char* kFixedDirectories[] = {"/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/snap/bin"};
// More links than this on the way to a tool is a loop.
constexpr int kMaxLinkHops = 40;

// A regular file (after links) that this user may execute; a directory of the
// same name is not a tool.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Whether root or this user owns the entry and nobody else may change it.
std::optional<std::string> ownershipProblem(const std::filesystem::path& path, const struct stat& info, bool stickyIsFine) {
    const std::string what = S_ISDIR(info.st_mode) ? "folder " : "";
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return what + path.string() + " belongs to uid " + std::to_string(info.st_uid) + ", neither root nor this user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(stickyIsFine && (info.st_mode & S_ISVTX) != 0))
        return what + path.string() + " may be changed by other users";
    return std::nullopt;
}

// The folder (its links resolved) and every folder above it up to the root.
std::optional<std::string> folderChainProblem(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) return "folder " + folder.string() + " cannot be resolved: " + ec.message();
    bool holdsTheEntry = true;
    for (std::filesystem::path current = real;; current = current.parent_path()) {
        struct stat info {};
        if (::stat(current.c_str(), &info) != 0) return "folder " + current.string() + " cannot be read";
        if (auto problem = ownershipProblem(current, info, !holdsTheEntry)) return problem;
        holdsTheEntry = false;
        if (current == current.root_path() || !current.has_parent_path()) break;
    }
    return std::nullopt;
}

std::mutex reportLock;
std::function<void(const std::string&)>& skipReport() {
    static std::function<void(const std::string&)> report;
    return report;
}

void reportSkip(const std::filesystem::path& candidate, const std::string& reason) {
    static std::set<std::string> reported;
    const std::string line = "Skipped " + candidate.string() + ": " + reason;
    std::lock_guard guard(reportLock);
    if (!reported.insert(line).second) return;
    if (skipReport())
        skipReport()(line);
    else
        std::fprintf(stderr, "corvane: %s\n", line.c_str());
}

}  // namespace

std::optional<std::string> QuorBinaryLocator::untrustedReason(const std::filesystem::path& file) {
    std::filesystem::path current = file;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (auto problem = folderChainProblem(current.parent_path())) return problem;
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) return current.string() + " cannot be read";
        if (!S_ISLNK(info.st_mode)) return ownershipProblem(current, info, false);
        // A link is as safe as its folder, checked above; on to where it leads.
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(current, ec);
        if (ec) return current.string() + " cannot be read: " + ec.message();
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return file.string() + " leads through too many links";
}

void QuorBinaryLocator::setSkipReport(std::function<void(const std::string& line)> report) {
    std::lock_guard guard(reportLock);
    skipReport() = std::move(report);
}

std::optional<std::filesystem::path> QuorBinaryLocator::locate(std::string_view name,
                                                               const std::optional<std::filesystem::path>& resourcesDirectory,
                                                               const std::vector<std::string>& extraSearchDirectories) {
    std::vector<std::filesystem::path> directories;
    if (resourcesDirectory) {
        directories.push_back(*resourcesDirectory / "bin");
        directories.push_back(*resourcesDirectory);
    }
    directories.insert(directories.end(), extraSearchDirectories.begin(), extraSearchDirectories.end());
    directories.insert(directories.end(), std::begin(kFixedDirectories), std::end(kFixedDirectories));
    if (const char* path = std::getenv("PATH")) {
        // A relative entry would make the result depend on the current directory.
        for (std::string_view entry : text::split(path, ':', true)) {
            if (entry.front() == '/') directories.emplace_back(entry);
        }
    }
    for (const auto& directory : directories) {
        const std::filesystem::path candidate = directory / name;
        if (!isExecutableFile(candidate)) continue;
        if (const auto problem = untrustedReason(candidate)) {
            reportSkip(candidate, *problem);
            continue;
        }
        return candidate;
    }
    return std::nullopt;
}

}  // namespace corvane
