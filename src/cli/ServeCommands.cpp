// `corvane serve`: the companion server without the desktop shell, for
// desktops without a tray and for scripts.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli/Commands.hpp"
#include "core/companion/CompanionServerError.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "kit/foundation/SecureRandom.hpp"
#include "kit/foundation/XdgDirs.hpp"

namespace corvane::cli {
namespace {

constexpr std::uint16_t kDefaultPort = 54420;

struct ServeOptions {
    std::uint16_t port = kDefaultPort;
    std::string hostName;
    std::string pin;
    std::string token;
    bool noAuth = false;
    std::string downloadDirectory;
    std::string dataDirectory;
    bool noBonjour = false;
};

std::string machineHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

void addOptions(CLI::App& serve, ServeOptions& options) {
    serve.add_option("--port", options.port, "TCP port to listen on; 0 lets the system pick a free one")
        ->capture_default_str();
    serve.add_option("--host-name", options.hostName,
                     "Name shown to phones and announced on the network (default: this machine's host name)");
    serve.add_option("--pin", options.pin, "Six-digit pairing PIN (default: a fresh random PIN)")
        ->check([](const std::string& pin) -> std::string {
            const bool sixDigits =
                pin.size() == 6 && pin.find_first_not_of("0123456789") == std::string::npos;
            return sixDigits ? "" : "the PIN must be exactly six digits";
        });
    serve.add_option("--token", options.token, "Session token for the pairing link (default: a fresh random token)");
    serve.add_flag("--no-auth", options.noAuth, "Serve every route without a PIN or token (trusted networks only)");
    serve.add_option("--download-dir", options.downloadDirectory,
                     "Folder for files that phones send (default: the XDG download folder + /Corvane)");
    serve.add_option("--data-dir", options.dataDirectory,
                     "Folder for histories and settings (default: $XDG_DATA_HOME/Corvane)");
    serve.add_flag("--no-bonjour", options.noBonjour, "Do not announce the server over DNS-SD (Avahi)");
}

// Blocks SIGINT and SIGTERM in every thread (the server's threads inherit the
// mask) and returns a descriptor that becomes readable when one arrives.
int stopSignalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return ::signalfd(-1, &signals, SFD_CLOEXEC);
}

void waitForStopSignal(int signalDescriptor) {
    pollfd entry{signalDescriptor, POLLIN, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

void printBanner(std::uint16_t port, const std::string& pin, const std::string& token) {
    const std::string base = "http://" + LinkNetworkHelpers::primaryLANIPv4() + ":" + std::to_string(port) + "/";
    const std::string pairingURL = base + "?token=" + token;
    std::cout << "corvane: listening on " << base << "\n"
              << "PIN: " << pin << "\n"
              << "Token: " << token << "\n"
              << "Pairing URL: " << pairingURL << "\n"
              << LinkNetworkHelpers::qrCodeTerminalText(pairingURL) << std::flush;
}

int runServe(ServeOptions options) {
    try {
        if (options.pin.empty()) options.pin = LinkNetworkHelpers::generateSixDigitPIN();
        if (options.token.empty()) options.token = LinkNetworkHelpers::generateSessionToken();
    } catch (const RandomUnavailableError& error) {
        std::cerr << "corvane: cannot create pairing credentials without secure randomness: " << error.what() << "\n";
        return 1;
    }
    if (options.hostName.empty()) options.hostName = machineHostName();
    const std::filesystem::path downloadDirectory =
        options.downloadDirectory.empty() ? xdg::userDirectory("DOWNLOAD", "Downloads") / "Corvane"
                                          : std::filesystem::path(options.downloadDirectory);

    const int signalDescriptor = stopSignalDescriptor();
    LinkCompanionServer server(options.hostName, downloadDirectory, !options.noAuth, options.pin, options.token);
    std::uint16_t port = 0;
    try {
        port = server.start(options.port, !options.noBonjour, {});
    } catch (const CompanionServerError& error) {
        std::cerr << "corvane: " << error.errorDescription() << "\n";
        ::close(signalDescriptor);
        return 1;
    }
    printBanner(port, options.pin, options.token);

    waitForStopSignal(signalDescriptor);
    server.stop();
    ::close(signalDescriptor);
    return 0;
}

}  // namespace

void registerServeCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ServeOptions>();
    auto* serve = app.add_subcommand(
        "serve",
        "Run the LAN companion server without the desktop shell. Phones pair with the printed PIN, "
        "or by opening the pairing URL (shown as a QR code); Ctrl+C stops it.");
    addOptions(*serve, *options);
    serve->callback([options, &exitStatus] { exitStatus = runServe(*options); });
}

}  // namespace corvane::cli
