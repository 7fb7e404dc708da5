// The view tests need a QApplication; they run on the offscreen platform with
// private data and configuration folders, so nothing touches the user's own.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/TempDir.hpp"

int main(int argc, char** argv) {
    corvane::testing::TempDir home;
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
