// `corvane serve`: the companion server without the desktop shell, for
// desktops without a tray and for scripts.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/Commands.hpp"
#include "core/companion/CompanionServerError.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "core/models/LinkModelsJson.hpp"
#include "kit/foundation/SecureRandom.hpp"
#include "kit/foundation/Utf8.hpp"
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
    std::optional<std::string> clipboard;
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
    serve.add_option("--clipboard", options.clipboard,
                     "Clipboard text offered to phones from the start; while running, a line "
                     "\"clipboard TEXT\" on standard input replaces it");
}

// Everything phones send, one JSON line each on standard output:
// {"event":"clipboard",...}, {"event":"notification",...}, {"event":"peer",...}.
// The banner goes through it too, so that no event line lands inside it.
class EventPrinter {
public:
    void print(std::string_view event, nlohmann::json record) {
        record["event"] = event;
        write(linkjson::serialize(record, false) + "\n");
    }

    void write(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::cout << text << std::flush;
    }

private:
    std::mutex mutex_;
};

LinkCompanionServerCallbacks printingCallbacks(const std::shared_ptr<EventPrinter>& printer) {
    LinkCompanionServerCallbacks callbacks;
    callbacks.onClipboardReceived = [printer](const ClipboardSyncEntry& entry) {
        printer->print("clipboard", entry.toJSON());
    };
    callbacks.onNotificationReceived = [printer](const MirroredNotification& notification) {
        printer->print("notification", notification.toJSON());
    };
    callbacks.onPeerActivity = [printer](const CompanionPeer& peer) { printer->print("peer", peer.toJSON()); };
    return callbacks;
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

// Acts on one line of standard input; "clipboard TEXT" is the only command.
void handleInputLine(std::string_view line, LinkCompanionServer& server) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    constexpr std::string_view command = "clipboard";
    if (line == command || line.starts_with("clipboard ")) {
        const auto text = line.substr(std::min(line.size(), command.size() + 1));
        server.setLatestOutgoingClipboard(utf8::repair(text));
        return;
    }
    if (!line.empty()) std::cerr << "corvane: unknown input (expected \"clipboard TEXT\")" << std::endl;
}

// Serves until SIGINT or SIGTERM, meanwhile reading commands from standard
// input; its end (or no standard input at all) only stops the reading.
void serveUntilStopped(int signalDescriptor, LinkCompanionServer& server) {
    pollfd entries[2] = {{signalDescriptor, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string pending;
    while (true) {
        const nfds_t count = entries[1].fd >= 0 ? 2 : 1;
        if (::poll(entries, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[0].revents != 0) return;
        if (count < 2 || entries[1].revents == 0) continue;
        char chunk[4096];
        const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (!pending.empty()) handleInputLine(pending, server);
            entries[1].fd = -1;
            continue;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            handleInputLine(std::string_view(pending).substr(0, end), server);
            pending.erase(0, end + 1);
        }
    }
}

std::string banner(std::uint16_t port, const std::string& pin, const std::string& token) {
    const std::string base = "http://" + LinkNetworkHelpers::primaryLANIPv4() + ":" + std::to_string(port) + "/";
    const std::string pairingURL = base + "?token=" + token;
    return "corvane: listening on " + base + "\n" + "PIN: " + pin + "\n" + "Token: " + token + "\n" +
           "Pairing URL: " + pairingURL + "\n" + LinkNetworkHelpers::qrCodeTerminalText(pairingURL);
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
    if (options.clipboard) server.setLatestOutgoingClipboard(utf8::repair(*options.clipboard));
    const auto printer = std::make_shared<EventPrinter>();
    try {
        port = server.start(options.port, !options.noBonjour, printingCallbacks(printer));
    } catch (const CompanionServerError& error) {
        std::cerr << "corvane: " << error.errorDescription() << "\n";
        ::close(signalDescriptor);
        return 1;
    }
    printer->write(banner(port, options.pin, options.token));

    serveUntilStopped(signalDescriptor, server);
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
