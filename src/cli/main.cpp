/*
 * Builds the command-line app. Each register function adds its subcommands and keeps a reference
 * to one shared exit status, and runCommandLine then parses and runs them.
 */
#include "cli/CommandLine.hpp"
#include "cli/Commands.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Corvane links phones with this desktop: Android devices over adb and scrcpy, any phone browser "
                 "through the LAN companion server, and a desktop display streamed to a browser.",
                 "corvane"};
    corvane::cli::prepareRootCommand(app);

    // A local of main, so the callbacks that hold a reference to it can write it for as long as
    // runCommandLine runs.
    int exitStatus = 0;
    corvane::cli::registerServeCommand(app, exitStatus);
    corvane::cli::registerAndroidCommands(app, exitStatus);
    corvane::cli::registerDisplayCommands(app, exitStatus);
    corvane::cli::registerMobileCommands(app, exitStatus);
    corvane::cli::registerStoreCommands(app, exitStatus);
    corvane::cli::registerSuiteCommands(app, exitStatus);
    corvane::cli::registerBackupCommands(app, exitStatus);

    return corvane::cli::runCommandLine(app, argc, argv, exitStatus);
}
