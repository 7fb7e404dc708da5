#pragma once

#include <filesystem>

#include "core/models/MirroredNotification.hpp"

namespace corvane {

// The desktop's own services the studio reaches over the session bus.
namespace LinkDesktopServices {

// Shows a mirrored phone notification through org.freedesktop.Notifications,
// when a notification server is on the bus. Does not wait for the answer.
void postNotification(const MirroredNotification& notification);

// Selects a file in the file manager (org.freedesktop.FileManager1.ShowItems),
// else opens its folder with xdg-open; a folder is opened.
void revealPath(const std::filesystem::path& path, bool isFile);

}  // namespace LinkDesktopServices
}  // namespace corvane
