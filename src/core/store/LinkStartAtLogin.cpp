/*
 * Switches start at login on or off by writing or deleting one desktop entry file in the autostart
 * folder. The setting is read back from whether that path is a regular file.
 */
#include "core/store/LinkStartAtLogin.hpp"

#include <system_error>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/XdgDirs.hpp"

namespace corvane {

LinkStartAtLogin::LinkStartAtLogin(std::filesystem::path autostartDirectory)
    : entryPath_(std::move(autostartDirectory) / "corvane.desktop") {}

LinkStartAtLogin LinkStartAtLogin::forCurrentUser() { return LinkStartAtLogin(xdg::configHome() / "autostart"); }

std::string LinkStartAtLogin::entryText() {
    // The studio is found on PATH, so the entry outlives upgrades that move nothing.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Comment=Starts Corvane in the tray when you log in\n"
           "Comment[tr]=Oturum açtığınızda Corvane'i sistem tepsisinde başlatır\n"
           "Exec=corvane-studio --tray\n"
           "Icon=corvane\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Any filesystem error while checking counts as off, because the error_code overload returns
// false.
bool LinkStartAtLogin::isEnabled() const {
    std::error_code error;
    return std::filesystem::is_regular_file(entryPath_, error);
}

bool LinkStartAtLogin::setEnabled(bool enabled) const {
    std::error_code error;
    if (enabled) {
        std::filesystem::create_directories(entryPath_.parent_path(), error);
        if (error) return false;
        // Success needs two things: the write reports no error, and the file is then present.
        return !files::writeAtomically(entryPath_, entryText()) && isEnabled();
    }
    // Removing a file that is already absent sets no error, so switching off a setting that is
    // already off reports true.
    std::filesystem::remove(entryPath_, error);
    return !error && !isEnabled();
}

}  // namespace corvane
