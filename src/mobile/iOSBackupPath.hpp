#pragma once

#include <filesystem>
#include <optional>

namespace corvane {

// Files of a backup folder as the readers may open them: a symbolic link
// inside the backup that leads out of it is not followed, so a crafted backup
// cannot make Corvane read (or show) a file elsewhere on this PC.
class iOSBackupPath {
public:
    // `folder` / `relative`, unless it is a link that resolves outside `folder`
    // (links inside it, and a folder that is itself reached through a link, are fine).
    // A missing file is returned as it is, for the caller to find missing.
    static std::optional<std::filesystem::path> inside(const std::filesystem::path& folder,
                                                       const std::filesystem::path& relative);
};

}  // namespace corvane
