#include <iostream>

#include "cli/Commands.hpp"
#include "kit/app/QuorAppVersion.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Corvane links phones with this desktop: Android devices over adb and scrcpy, any phone browser "
                 "through the LAN companion server, and a desktop display streamed to a browser.",
                 "corvane"};
    app.set_version_flag("--version", [] { return corvane::QuorAppVersion::current().detailedDisplay(); },
                         "Print the version and build number, then exit");
    app.require_subcommand(0, 1);

    int exitStatus = 0;
    corvane::cli::registerServeCommand(app, exitStatus);
    corvane::cli::registerAndroidCommands(app, exitStatus);
    corvane::cli::registerDisplayCommands(app, exitStatus);
    corvane::cli::registerMobileCommands(app, exitStatus);

    CLI11_PARSE(app, argc, argv);
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }
    return exitStatus;
}
