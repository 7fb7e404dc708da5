#pragma once

// "Start Corvane when I log in": an XDG autostart entry that opens the studio in
// the tray. The entry file itself is the setting (nothing in settings.json), so
// a person who deletes it by hand sees the setting off.

#include <filesystem>
#include <string>

namespace corvane {

class LinkStartAtLogin {
public:
    // The entry: <autostart folder>/corvane.desktop.
    explicit LinkStartAtLogin(std::filesystem::path autostartDirectory);
    // $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset or relative).
    static LinkStartAtLogin forCurrentUser();

    // The desktop entry written when it is switched on.
    static std::string entryText();

    const std::filesystem::path& entryPath() const { return entryPath_; }
    bool isEnabled() const;
    // Writes or removes the entry (creating the folder); false when the file
    // could not be written or removed, and the state is then unchanged.
    bool setEnabled(bool enabled) const;

private:
    std::filesystem::path entryPath_;
};

}  // namespace corvane
