#pragma once

#include <functional>
#include <vector>

#include "kit/app/QuorReleaseLogRecord.hpp"
#include "kit/ui/QuorAppMenuController.hpp"

class QMainWindow;

namespace corvane {

class LinkStudioViewModel;

// The release shown by the settings tab when the installed release log has none for Corvane.
std::vector<QuorReleaseLogRecord> defaultReleaseRecords();

// The studio's main menu: the application menu, Edit, the "Corvane" menu (studio,
// device refresh, clipboard push, wireless display, language) and Window, in
// the view model's language.
// `openStudio` brings the studio window to the front; `openSettings` does so
// after the settings item has selected the settings tab.
QuorAppMenuController::Description studioMainMenuDescription(LinkStudioViewModel& viewModel,
                                                             std::function<void()> openStudio,
                                                             std::function<void()> openSettings);

// Builds that menu as the window's menu bar; the controller belongs to the window.
QuorAppMenuController* installStudioMainMenu(QMainWindow& window, LinkStudioViewModel& viewModel,
                                             std::function<void()> openStudio, std::function<void()> openSettings);

}  // namespace corvane
