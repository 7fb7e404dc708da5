#include <gtest/gtest.h>

#include <unistd.h>

#include "core/store/LinkStartAtLogin.hpp"
#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "kit/suite/SuiteTestSupport.hpp"

namespace corvane {
namespace {

using testing::TempDir;

TEST(LinkStartAtLoginTest, TheEntryFileIsTheSettingBothWays) {
    TempDir temp;
    const LinkStartAtLogin startAtLogin(temp.path() / "config" / "autostart");
    EXPECT_EQ(startAtLogin.entryPath(), temp.path() / "config" / "autostart" / "corvane.desktop");
    EXPECT_FALSE(startAtLogin.isEnabled());

    ASSERT_TRUE(startAtLogin.setEnabled(true));  // creates the missing folders
    EXPECT_TRUE(startAtLogin.isEnabled());
    EXPECT_EQ(files::readAll(startAtLogin.entryPath()), LinkStartAtLogin::entryText());
    ASSERT_TRUE(startAtLogin.setEnabled(true));  // again: still one entry, same text
    EXPECT_EQ(files::readAll(startAtLogin.entryPath()), LinkStartAtLogin::entryText());

    // Removed by hand, the setting reads off.
    std::filesystem::remove(startAtLogin.entryPath());
    EXPECT_FALSE(startAtLogin.isEnabled());
    ASSERT_TRUE(startAtLogin.setEnabled(true));
    ASSERT_TRUE(startAtLogin.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(startAtLogin.entryPath()));
    EXPECT_TRUE(startAtLogin.setEnabled(false));  // already off
}

TEST(LinkStartAtLoginTest, FailuresAreReportedAndChangeNothing) {
    TempDir temp;
    // The autostart folder is a file: nothing can be written.
    temp.write("blocked", "x");
    const LinkStartAtLogin blocked(temp.path() / "blocked");
    EXPECT_FALSE(blocked.setEnabled(true));
    EXPECT_FALSE(blocked.isEnabled());

    // Something that is not an entry stands at its place: neither on nor removable.
    temp.write("odd/corvane.desktop/keep", "x");
    const LinkStartAtLogin odd(temp.path() / "odd");
    EXPECT_FALSE(odd.isEnabled());
    EXPECT_FALSE(odd.setEnabled(false));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "odd/corvane.desktop/keep"));
}

TEST(LinkStartAtLoginTest, TheUsersFolderFollowsXdgConfigHome) {
    TempDir temp;
    testing::ScopedEnvironment environment;
    environment.set("HOME", temp.path().string());
    environment.set("XDG_CONFIG_HOME", (temp.path() / "cfg").string());
    EXPECT_EQ(LinkStartAtLogin::forCurrentUser().entryPath(), temp.path() / "cfg" / "autostart" / "corvane.desktop");
    // A relative value is ignored, as the base directory rules say.
    environment.set("XDG_CONFIG_HOME", "cfg");
    EXPECT_EQ(LinkStartAtLogin::forCurrentUser().entryPath(),
              temp.path() / ".config" / "autostart" / "corvane.desktop");
    environment.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(LinkStartAtLogin::forCurrentUser().entryPath(),
              temp.path() / ".config" / "autostart" / "corvane.desktop");
}

// The entry starts the studio in the tray, and the desktop's own checker accepts it.
TEST(LinkStartAtLoginTest, TheEntryIsAValidDesktopEntryStartingTheTray) {
    const std::string entry = LinkStartAtLogin::entryText();
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    EXPECT_NE(entry.find("\nExec=corvane-studio --tray\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    if (::access("/usr/bin/desktop-file-validate", X_OK) != 0) GTEST_SKIP() << "desktop-file-validate is not installed";
    TempDir temp;
    const LinkStartAtLogin startAtLogin(temp.path());
    ASSERT_TRUE(startAtLogin.setEnabled(true));
    QuorProcessRequest request;
    request.executable = "/usr/bin/desktop-file-validate";
    request.arguments = {startAtLogin.entryPath().string()};
    const auto result = QuorProcessRunner::run(request);
    EXPECT_EQ(result.exitCode, 0) << result.stdoutString() << result.stderrString();
    EXPECT_EQ(result.stdoutString(), "");
}

}  // namespace
}  // namespace corvane
