// The screenshot tests run on a private Xvfb of their own with the XEmbed tray host
// trayer docked at its top edge, on the xcb platform, with private data folders and no
// session bus (so Qt's tray icon embeds itself in trayer).
#include <QApplication>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "StudioTestSupport.hpp"
#include "kit/TempDir.hpp"
#include "support/HelperProcess.hpp"
#include "support/XvfbServer.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    corvane::testing::TempDir home;
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::unsetenv("QT_QPA_PLATFORMTHEME");

    corvane::testing::XvfbServer xvfb(1280, 900);
    if (!xvfb.running()) {
        std::fprintf(stderr, "screenshot tests: %s\n", xvfb.failure().c_str());
        return 1;
    }
    ::setenv("DISPLAY", xvfb.name().c_str(), 1);
    corvane::testing::HelperProcess trayer({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                            "--height", "28", "--SetDockType", "true", "--transparent", "true",
                                            "--alpha", "0", "--tint", "0x2b303b", "--expand", "true"});
    if (!trayer.running()) {
        std::fprintf(stderr, "screenshot tests: trayer did not start (is the trayer package installed?)\n");
        return 1;
    }

    QApplication app(argc, argv);
    if (!corvane::testing::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) {
        std::fprintf(stderr, "screenshot tests: trayer offers no tray on %s\n", xvfb.name().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
