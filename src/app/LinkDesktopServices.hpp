#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/models/MirroredNotification.hpp"

namespace corvane {

// The desktop's own services the studio reaches over the session bus.
namespace LinkDesktopServices {

// Shows a mirrored phone notification through org.freedesktop.Notifications,
// when a notification server is on the bus. Asks the server first whether it reads
// markup in bodies; does not wait for either answer.
void postNotification(const MirroredNotification& notification);

// A phone's text as a notification body: a server that announces "body-markup" reads
// markup, so "&", "<" and ">" are escaped there and the phone's tags, links and images
// show as the text they are. Other servers show the text as it is.
std::string notificationBody(std::string_view text, bool serverReadsMarkup);

// Selects a file in the file manager (org.freedesktop.FileManager1.ShowItems),
// else opens its folder with xdg-open (found by QuorBinaryLocator); a folder is opened.
void revealPath(const std::filesystem::path& path, bool isFile);

}  // namespace LinkDesktopServices
}  // namespace corvane
