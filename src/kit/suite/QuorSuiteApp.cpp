/*
 * Implements the suite application handle over a static table of entries. Each QuorSuiteApp is a
 * pointer into kApps, so copies are cheap and equality compares entry identity. Lookups scan
 * allCases, which is built once from the table. Finding the installed application goes through its
 * desktop entry in the XDG application directories. launch tries session-bus activation first,
 * then gio, then running the entry's own Exec command. cliExecutable builds an ordered list of
 * candidate paths and returns the first executable one before falling back to the binary locator.
 */
#include "kit/suite/QuorSuiteApp.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "kit/foundation/AppPaths.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/XdgDirs.hpp"
#include "kit/process/QuorBinaryLocator.hpp"
#include "kit/process/QuorChildSpawn.hpp"
#include "kit/suite/QuorDesktopEntry.hpp"
#include "kit/suite/QuorSuiteSessionBus.hpp"

namespace corvane {
namespace {

// One entry, with no fixed command-line names, so cliBinaryNames falls back to the names derived
// from "Corvane".
const std::array<QuorSuiteApp::Entry, 1> kApps{{
    {"Corvane", "iphone.and.arrow.forward", {}},
}};

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing on a filesystem error; access()
    // then checks execute permission for the calling user.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::filesystem::path> applicationDirectories() {
    std::vector<std::filesystem::path> directories{xdg::dataHome() / "applications"};
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS falls back to the XDG Base Directory default list.
    const std::string_view list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    for (const auto entry : text::split(list, ':', true)) {
        // Relative entries are ignored. The data home was placed first, so a per-user desktop
        // entry wins over system ones.
        if (entry.starts_with('/')) directories.push_back(std::filesystem::path(entry) / "applications");
    }
    return directories;
}

// Runs a launcher child without waiting for the application it starts; the
// child is reaped in the background so that it leaves no zombie.
bool spawnDetached(std::filesystem::path executable, std::vector<std::string> arguments) {
    QuorChildSpawn spawn;
    spawn.executable = std::move(executable);
    spawn.arguments = std::move(arguments);
    try {
        const pid_t pid = spawn.launch();
        // The reaping thread captures only the pid, so it outlives this call safely after detach.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

QuorSuiteApp QuorSuiteApp::corvane() { return QuorSuiteApp(&kApps[0]); }

const std::vector<QuorSuiteApp>& QuorSuiteApp::allCases() {
    // A function-local static is initialized once, and that initialization is thread-safe.
    static const std::vector<QuorSuiteApp> cases = [] {
        std::vector<QuorSuiteApp> all;
        for (const auto& entry : kApps) all.push_back(QuorSuiteApp(&entry));
        return all;
    }();
    return cases;
}

std::optional<QuorSuiteApp> QuorSuiteApp::fromRawValue(std::string_view raw) {
    for (const auto& app : allCases()) {
        if (app.rawValue() == raw) return app;
    }
    return std::nullopt;
}

std::optional<QuorSuiteApp> QuorSuiteApp::named(std::string_view name) {
    for (const auto& app : allCases()) {
        // For example, "corvane" or "CORVANE" both find the "Corvane" entry.
        if (text::equalsIgnoringAsciiCase(app.rawValue(), name)) return app;
    }
    return std::nullopt;
}

std::string QuorSuiteApp::lowerName() const { return text::asciiLower(rawValue()); }

// For Corvane this gives "com.halvenor.corvane".
std::string QuorSuiteApp::bundleIdentifier() const { return "com.halvenor." + lowerName(); }

std::vector<std::string> QuorSuiteApp::cliBinaryNames() const {
    if (!entry_->fixedCLIBinaryNames.empty()) {
        return {entry_->fixedCLIBinaryNames.begin(), entry_->fixedCLIBinaryNames.end()};
    }
    // For Corvane: "corvane-cli" first, then "corvane".
    return {lowerName() + "-cli", lowerName()};
}

std::optional<std::filesystem::path> QuorSuiteApp::installedDesktopEntry() const {
    std::error_code ec;
    for (const auto& directory : applicationDirectories()) {
        const auto entry = directory / (lowerName() + ".desktop");
        // A filesystem error just yields false for this directory and the search moves on.
        if (std::filesystem::is_regular_file(entry, ec)) return entry;
    }
    return std::nullopt;
}

bool QuorSuiteApp::isRunning() const { return suitebus::nameHasOwner(bundleIdentifier()); }

bool QuorSuiteApp::launch() const {
    // When the target is running but activation fails, it falls through to starting the desktop
    // entry.
    if (isRunning() && suitebus::activate(bundleIdentifier())) return true;
    const auto entry = installedDesktopEntry();
    if (!entry) return false;
    // With gio found, the desktop entry path is handed to "gio launch"; the Exec parsing below is
    // only the fallback without gio.
    if (const auto gio = QuorBinaryLocator::locate("gio", std::nullopt)) {
        return spawnDetached(*gio, {"launch", entry->string()});
    }
    const auto contents = files::readAll(*entry);
    if (!contents) return false;
    const auto command = QuorDesktopEntry::execCommand(*contents);
    // An Exec value that splits into no arguments cannot be started.
    if (!command || command->empty()) return false;
    std::filesystem::path program = command->front();
    // A bare program name is resolved through the binary locator, and an unresolved one fails the
    // launch.
    if (!program.is_absolute()) {
        const auto located = QuorBinaryLocator::locate(command->front(), std::nullopt);
        if (!located) return false;
        program = *located;
    }
    return spawnDetached(program, {command->begin() + 1, command->end()});
}

std::optional<std::filesystem::path> QuorSuiteApp::cliExecutable(const std::vector<std::string>& extraSearchDirectories) const {
    const auto names = cliBinaryNames();
    std::vector<std::filesystem::path> candidates;
    for (const auto& directory : extraSearchDirectories) {
        for (const auto& name : names) candidates.push_back(std::filesystem::path(directory) / name);
    }
    if (const auto entry = installedDesktopEntry()) {
        // <prefix>/share/applications/<name>.desktop
        const auto prefix = entry->parent_path().parent_path().parent_path();
        for (const auto& name : names) candidates.push_back(prefix / "bin" / name);
        for (const auto& name : names) candidates.push_back(prefix / "libexec" / lowerName() / name);
    }
    for (const auto& name : names) candidates.push_back(xdg::homeDirectory() / ".local" / "bin" / name);
    // List order is the precedence: extra directories, the installed prefix, then ~/.local/bin,
    // with the "-cli" name before the plain name at each place.
    for (const auto& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }
    for (const auto& name : names) {
        // Reached only when no candidate path is an executable regular file.
        if (auto located = QuorBinaryLocator::locate(name, apppaths::resourcesDirectory())) return located;
    }
    return std::nullopt;
}

}  // namespace corvane
