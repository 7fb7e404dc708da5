/*
 * Tests LinkStudioWindowController, which creates one QMainWindow holding a MainLinkStudioView,
 * reports shown and hidden through a callback, and saves the window size and selected tab to
 * studio-window.ini under the XDG config home. Each test builds its controller from a StudioWorld
 * model. Saved state is read when a controller is constructed, so the second test ends its first
 * controller's scope before building another, and the third writes an unreadable file before
 * building one.
 */
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "DevicesViewsTestSupport.hpp"
#include "app/LinkStudioWindowController.hpp"
#include "app/views/MainLinkStudioView.hpp"
#include "kit/foundation/XdgDirs.hpp"

namespace corvane {
namespace {

using testing::StudioWorld;

TEST(LinkStudioWindowController, WindowHostsTheStudioView) {
    StudioWorld world;
    auto& model = world.start();
    std::vector<bool> visibility;
    LinkStudioWindowController controller(model, [&](bool visible) { visibility.push_back(visible); });
    auto* window = controller.ensureWindow();
    // A second ensureWindow call returns the window already made, not a new one.
    EXPECT_EQ(window, controller.ensureWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvane — by Halvenor"));
    EXPECT_EQ(window->minimumSize(), QSize(1020, 680));
    EXPECT_EQ(window->centralWidget(), controller.studioView());
    ASSERT_NE(qobject_cast<MainLinkStudioView*>(window->centralWidget()), nullptr);
    EXPECT_EQ(controller.studioView()->minimumSize(), QSize(1020, 680));
    // The starting size is 1160×760, larger than the 1020×680 minimum.
    EXPECT_EQ(window->size(), QSize(1160, 760));
    controller.show();
    ASSERT_FALSE(visibility.empty());
    EXPECT_TRUE(visibility.back());
    window->close();
    EXPECT_FALSE(visibility.back());
}

TEST(LinkStudioWindowController, SizeAndTabAreRememberedAcrossRuns) {
    StudioWorld world;
    auto& model = world.start();
    {
        // The scope ends this controller after the window closes, so its state is saved before the
        // next controller reads it.
        LinkStudioWindowController controller(model, {});
        controller.show();
        controller.ensureWindow()->resize(1300, 820);
        model.setSelectedTab(LinkStudioTab::display);
        controller.ensureWindow()->close();
    }
    // The tab is moved away before the second controller is built, so finding display afterwards
    // proves it was restored from the saved state.
    model.setSelectedTab(LinkStudioTab::devices);
    LinkStudioWindowController again(model, {});
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::display);
    EXPECT_EQ(again.ensureWindow()->size(), QSize(1300, 820));
}

TEST(LinkStudioWindowController, UnreadableStateFallsBackToDefaults) {
    StudioWorld world;
    auto& model = world.start();
    const auto file = xdg::configHome() / "corvane" / "studio-window.ini";
    std::filesystem::create_directories(file.parent_path());
    // Control bytes, a broken section header, an unparsable geometry and an unknown tab name, so
    // each saved value fails to read.
    std::ofstream(file) << "\x01\x02 not [an ini\nstudioWindow/geometry=@ByteArray(garbage)\nselectedTab=nowhere\n";
    LinkStudioWindowController controller(model, {});
    // Both fall back: the devices tab and the 1160×760 starting size.
    EXPECT_EQ(model.selectedTab(), LinkStudioTab::devices);
    EXPECT_EQ(controller.ensureWindow()->size(), QSize(1160, 760));
}

}  // namespace
}  // namespace corvane
