/*
 * Checks the delegate's startup when no system tray exists under the offscreen platform. With no
 * tray there is no menu bar controller, so the studio window opens even though menu-bar-only start
 * is set. Closing that window calls onQuit exactly once.
 */
#include "app/CorvaneAppDelegate.hpp"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "StudioTestSupport.hpp"

namespace corvane {
namespace {

using testing::StudioWorld;

// The offscreen platform offers no tray: the studio window is the only way in.
TEST(CorvaneAppDelegate, WithoutATrayTheWindowOpensAtStartAndClosingItQuits) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    StudioWorld world;
    world.settings.autoStartServer = false;
    // Set so the test proves the window opens despite this setting when there is no tray.
    world.settings.startInMenuBarOnly = true;
    world.store().saveSettings(world.settings);
    CorvaneAppDelegate delegate(world.environment);
    int quits = 0;
    delegate.onQuit = [&quits] { ++quits; };
    delegate.launchFinished();
    EXPECT_EQ(delegate.menuBarController(), nullptr);
    auto* window = delegate.studioWindowController()->ensureWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(delegate.viewModel().studioVisible());
    window->close();
    EXPECT_EQ(quits, 1);
    delegate.willTerminate();
}

}  // namespace
}  // namespace corvane
