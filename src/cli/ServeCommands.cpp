// `corvane serve`: the companion server without the desktop shell, for
// desktops without a tray and for scripts. On a terminal it prints the banner
// and one readable line per event; with --json, or when standard output is
// not a terminal, JSON lines only, the banner going to standard error when
// that is a terminal. Otherwise the PIN, token and pairing URL go to a
// private file in the data folder (standard error often ends in a log file).

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/ip/address.hpp>
#include <nlohmann/json.hpp>

#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "cli/ServeEventText.hpp"
#include "cli/ServePhoneReports.hpp"
#include "cli/StopSignals.hpp"
#include "core/companion/CompanionServerError.hpp"
#include "core/companion/LinkCompanionServer.hpp"
#include "core/companion/LinkNetworkHelpers.hpp"
#include "core/companion/MacRemoteControlService.hpp"
#include "core/companion/phones/PhoneEventCoordinator.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"
#include "core/models/LinkModelsJson.hpp"
#include "core/models/LinkSettings.hpp"
#include "core/store/LinkServeOverrides.hpp"
#include "core/store/LinkSettingsFields.hpp"
#include "kit/app/QuorChecksum.hpp"
#include "core/store/LinkStore.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/suite/QuorSuiteCommandBus.hpp"
#include "kit/foundation/SecureRandom.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane::cli {
namespace {

struct ServeOptions {
    // Settings options stay empty unless given, so that only given ones override the stored settings.
    std::optional<std::uint16_t> port;
    std::string hostName;
    std::optional<std::string> pin;
    std::optional<std::string> token;
    bool noAuth = false;
    std::optional<std::string> downloadDirectory;
    bool save = false;
    std::optional<std::string> dataDirectory;
    bool noBonjour = false;
    std::optional<std::string> clipboard;
    // Wireless display: streamed when `display` is set; its value names the monitor (empty: the main one).
    std::optional<std::string> display;
    int fps = 30;
    std::string quality = "0.72";
    int maxWidth = 1600;
    bool noCursor = false;
    // "portal" or "x11"; unset: the stored setting, else by the kind of desktop session.
    std::optional<std::string> capture;
    std::vector<std::string> bindAddresses;
    std::vector<std::string> allowedHosts;
    std::vector<std::string> shares;
    bool noRemote = false;
    bool json = false;
};

std::string machineHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

void addOptions(CLI::App& serve, ServeOptions& options) {
    serve.add_option("--port", options.port,
                     "TCP port to listen on; 0 lets the system pick a free one (default: the stored port, first " +
                         std::to_string(LinkSettings::defaultServerPort) + ")");
    serve.add_option("--host-name", options.hostName,
                     "Name shown to phones and announced on the network (default: this machine's host name)");
    serve.add_option("--pin", options.pin,
                     "Six-digit pairing PIN (default: $CORVANE_PIN, else the stored PIN, first a fresh random one); "
                     "other local users can read command lines, not the environment")
        ->envname("CORVANE_PIN")
        ->check([](const std::string& pin) -> std::string {
            const bool sixDigits =
                pin.size() == 6 && pin.find_first_not_of("0123456789") == std::string::npos;
            return sixDigits ? "" : "the PIN must be exactly six digits";
        });
    serve.add_option("--token", options.token,
                     "Session token for the pairing link (default: $CORVANE_TOKEN, else the stored token, first a "
                     "fresh random one)")
        ->envname("CORVANE_TOKEN")
        ->check([](const std::string& token) -> std::string {
            // The rule of `corvane settings set sessionToken`.
            auto probe = LinkSettings::defaults("000000", "00000000");
            try {
                LinkSettingsFields::set(probe, "sessionToken", token);
            } catch (const LinkSettingsFieldError& error) {
                return error.errorDescription(QuorLanguage::en);
            }
            return "";
        });
    serve.add_flag("--json", options.json,
                   "Print JSON lines even on a terminal (they are printed whenever standard output is not one)");
    serve.add_flag("--no-auth", options.noAuth, "Serve every route without a PIN or token (trusted networks only)");
    serve.add_flag("--save", options.save, "Store the given --port, --pin, --token, --download-dir and --no-auth "
                                           "in the settings for later runs too");
    serve.add_option("--download-dir", options.downloadDirectory,
                     "Folder for files that phones send (default: the stored folder, first the XDG download folder + /Corvane)");
    serve.add_option("--data-dir", options.dataDirectory,
                     "Folder for histories and settings (default: $XDG_DATA_HOME/Halvenor/Corvane)");
    serve.add_option("--bind", options.bindAddresses,
                     "Listen only on this IPv4 or IPv6 address (repeatable; default: every interface)")
        ->check([](const std::string& address) -> std::string {
            std::error_code ec;
            asio::ip::make_address(address, ec);
            return ec ? "not an IPv4 or IPv6 address: " + address : "";
        })
        ->type_name("ADDRESS");
    serve.add_option("--allow-host", options.allowedHosts,
                     "Accept protected requests addressed to this host name too, besides IP addresses, "
                     "localhost and this machine's names (repeatable)")
        ->type_name("NAME");
    serve.add_option("--share", options.shares,
                     "Offer this file to phones for download (repeatable); while running, lines "
                     "\"share PATH\" and \"unshare ID\" on standard input change the list")
        ->type_name("FILE");
    serve.add_flag("--no-remote", options.noRemote,
                   "Acknowledge the phones' remote actions (media keys, volume, slides) without carrying them out");
    serve.add_flag("--no-bonjour", options.noBonjour, "Do not announce the server over DNS-SD (Avahi)");
    serve.add_option("--clipboard", options.clipboard,
                     "Clipboard text offered to phones from the start; while running, a line "
                     "\"clipboard TEXT\" on standard input replaces it");

    auto* display = serve.add_option_function<std::vector<std::string>>(
                            "--display",
                            [&options](const std::vector<std::string>& values) {
                                options.display = values.empty() ? std::string() : values.front();
                            },
                            "Stream a monitor to browsers as a wireless display: N as `corvane displays` lists it "
                            "(default: the primary monitor)")
                        ->expected(0, 1)
                        ->type_name("[N]");
    serve.add_option("--fps", options.fps, "Display frames per second: 15, 30 or 60")
        ->capture_default_str()
        ->check(CLI::IsMember({15, 30, 60}))
        ->needs(display);
    serve.add_option("--quality", options.quality, "Display JPEG quality, 0.35 to 0.95")
        ->capture_default_str()
        ->check([](const std::string& value) -> std::string {
            const auto quality = text::parseDecimal(value);
            return quality && *quality >= 0.35 && *quality <= 0.95 ? "" : "the quality must be between 0.35 and 0.95";
        })
        ->needs(display);
    serve.add_option("--max-width", options.maxWidth, "Widest display frame in pixels, 640 to 2560")
        ->capture_default_str()
        ->check(CLI::Range(640, 2560))
        ->needs(display);
    serve.add_flag("--no-cursor", options.noCursor, "Leave the pointer out of the display frames")->needs(display);
    serve.add_option("--capture", options.capture,
                     "Where the screen comes from: portal (the desktop's sharing dialog, Wayland) or x11; "
                     "by default the portal in a Wayland session")
        ->check(CLI::IsMember(displayCaptureSourceNames()))
        ->needs(display);
}

// Everything phones send, one line each on standard output: for scripts a JSON
// line, {"event":"clipboard",...}, {"event":"notification",...}, {"event":"upload",...},
// {"event":"remote",...}, {"event":"shares",...}, {"event":"peer",...},
// {"event":"pinPaused","seconds":N}; for a
// person on a terminal a readable line. On a terminal the banner goes through
// it too, so that no event line lands inside it.
//
// Server threads must never wait for a reader of standard output: texts go
// to one writer thread through a bounded queue. When it is full, texts are
// dropped and counted, and the count is reported on standard error once the
// queue has drained.
class EventPrinter {
public:
    static constexpr std::size_t kQueueLimit = 1024;

    explicit EventPrinter(bool readable) : readable_(readable) {
        std::thread([state = state_] { run(*state); }).detach();
    }

    bool isReadable() const { return readable_; }

    void print(std::string_view event, nlohmann::json record) {
        if (readable_) {
            write(ServeEventText::line(event, record, QuorLanguage::current()) + "\n");
            return;
        }
        record["event"] = event;
        write(linkjson::serialize(record, false) + "\n");
    }

    void write(std::string text) {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.size() >= kQueueLimit) {
            ++state_->dropped;
            return;
        }
        state_->queue.push_back(std::move(text));
        state_->changed.notify_all();
    }

    // Waits, at most `limit`, until everything queued has been written.
    void flush(std::chrono::milliseconds limit) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, limit, [&] { return state_->queue.empty() && !state_->writing; });
    }

private:
    // Shared with the detached writer, which may still be blocked in a write when the command ends.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> queue;
        std::size_t dropped = 0;
        bool writing = false;
    };

    static void writeAll(int fd, std::string_view text) {
        while (!text.empty()) {
            const auto written = ::write(fd, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    static void run(State& state) {
        std::unique_lock lock(state.mutex);
        while (true) {
            state.changed.wait(lock, [&] { return !state.queue.empty(); });
            std::string text = std::move(state.queue.front());
            state.queue.pop_front();
            state.writing = true;
            lock.unlock();
            writeAll(STDOUT_FILENO, text);
            lock.lock();
            state.writing = false;
            if (state.queue.empty() && state.dropped > 0) {
                const std::string notice = "corvane: " + std::to_string(std::exchange(state.dropped, 0)) +
                                           " output lines dropped (standard output is not being read)\n";
                lock.unlock();
                writeAll(STDERR_FILENO, notice);
                lock.lock();
            }
            state.changed.notify_all();
        }
    }

    const bool readable_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The coordinator records what phones send (the printing follows its reports); remote
// actions and the pause of PIN login are this command's own.
LinkCompanionServerCallbacks serverCallbacks(const std::shared_ptr<EventPrinter>& printer, PhoneEventCoordinator& phones,
                                             bool runRemoteActions) {
    LinkCompanionServerCallbacks callbacks = phones.serverCallbacks();
    if (runRemoteActions) {
        callbacks.onRemoteAction = [printer](MacRemoteAction action, const std::string& sender) {
            const auto result = MacRemoteControlService::execute(action);
            printer->print("remote", {{"action", action.rawValue()},
                                      {"sender", utf8::repair(sender)},
                                      {"success", result.success},
                                      {"detail", result.detail}});
            return result;
        };
    }
    // A person reads it on standard error; scripts get {"event":"pinPaused","seconds":N}.
    callbacks.onPINLoginPaused = [printer](std::chrono::steady_clock::duration pause) {
        std::cerr << "corvane: " + LinkCompanionServer::pinLoginPauseText(pause, QuorLanguage::current()) + "\n"
                  << std::flush;
        if (!printer->isReadable()) {
            printer->print("pinPaused", {{"seconds", std::chrono::ceil<std::chrono::seconds>(pause).count()}});
        }
    };
    return callbacks;
}

// The files offered to phones, changed by `--share` and by standard input.
class ShareQueue {
public:
    ShareQueue(LinkCompanionServer& server, std::shared_ptr<EventPrinter> printer)
        : server_(server), printer_(std::move(printer)) {}

    // Queues a file; false, after one line on standard error, when it cannot be read.
    bool add(const std::string& path) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(path, ec);
        const auto size = std::filesystem::file_size(absolute, ec);
        const auto digest = ec ? std::nullopt : fileDigest(absolute);
        if (!digest) {
            std::cerr << "corvane: cannot share " << path << ": "
                      << (ec ? ec.message() : std::string("the file cannot be read")) << "\n";
            return false;
        }
        items_.emplace_back(newShareId(), absolute.filename().string(), absolute.string(),
                            static_cast<std::int64_t>(size), *digest, std::chrono::system_clock::now());
        return true;
    }

    void remove(std::string_view id) {
        const auto removed = std::erase_if(items_, [&](const LinkSharedFileItem& item) { return item.id == id; });
        if (removed == 0) std::cerr << "corvane: no shared file has the id " << id << "\n";
    }

    // Hands the list to the server and prints it: {"event":"shares","shares":[...]}.
    void publish() {
        server_.setSharedFiles(items_);
        nlohmann::json list = nlohmann::json::array();
        for (const auto& item : items_) list.push_back(item.toJSON());
        printer_->print("shares", {{"shares", std::move(list)}});
    }

private:
    // 12 lower-case hex digits, as phones ask for a file.
    static std::string newShareId() {
        const std::string uuid = Uuid::random().string();
        return text::asciiLower(uuid.substr(0, 8) + uuid.substr(9, 4));
    }

    static std::optional<std::string> fileDigest(const std::filesystem::path& path) {
        try {
            return QuorChecksum::sha256(path);
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    }

    LinkCompanionServer& server_;
    std::shared_ptr<EventPrinter> printer_;
    std::vector<LinkSharedFileItem> items_;
};

// Acts on one line of standard input: "clipboard TEXT", "share PATH" or "unshare ID".
void handleInputLine(std::string_view line, LinkCompanionServer& server, ShareQueue& shares) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto argument = [&](std::string_view command) -> std::optional<std::string_view> {
        if (line == command) return std::string_view();
        if (line.starts_with(command) && line.size() > command.size() && line[command.size()] == ' ') {
            return line.substr(command.size() + 1);
        }
        return std::nullopt;
    };
    if (const auto text = argument("clipboard")) {
        server.setLatestOutgoingClipboard(utf8::repair(*text));
    } else if (const auto path = argument("share")) {
        if (shares.add(std::string(*path))) shares.publish();
    } else if (const auto id = argument("unshare")) {
        shares.remove(*id);
        shares.publish();
    } else if (!line.empty()) {
        std::cerr << "corvane: unknown input (expected \"clipboard TEXT\", \"share PATH\" or \"unshare ID\")" << std::endl;
    }
}

// Serves until SIGINT or SIGTERM, meanwhile reading commands from standard
// input; its end (or no standard input at all) only stops the reading.
// `everySecond`, when given, runs once a second meanwhile.
void serveUntilStopped(int signalDescriptor, LinkCompanionServer& server, ShareQueue& shares,
                       const std::function<void()>& everySecond) {
    using Clock = std::chrono::steady_clock;
    pollfd entries[2] = {{signalDescriptor, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string pending;
    Clock::time_point nextTick = Clock::now() + std::chrono::seconds(1);
    while (true) {
        const nfds_t count = entries[1].fd >= 0 ? 2 : 1;
        int timeout = -1;
        if (everySecond) {
            if (Clock::now() >= nextTick) {
                everySecond();
                nextTick += std::chrono::seconds(1);
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick - Clock::now()).count();
            timeout = static_cast<int>(std::max<long long>(left, 0));
        }
        if (::poll(entries, count, timeout) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[0].revents != 0) return;
        if (count < 2 || entries[1].revents == 0) continue;
        char chunk[4096];
        const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (!pending.empty()) handleInputLine(pending, server, shares);
            entries[1].fd = -1;
            continue;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            handleInputLine(std::string_view(pending).substr(0, end), server, shares);
            pending.erase(0, end + 1);
        }
    }
}

// Where phones reach the server: the LAN address, or the first address it is bound to.
std::string reachableHost(const std::vector<std::string>& bindAddresses) {
    if (bindAddresses.empty()) return LinkNetworkHelpers::primaryLANIPv4();
    const auto address = asio::ip::make_address(bindAddresses.front());
    if (address.is_unspecified()) return LinkNetworkHelpers::primaryLANIPv4();
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

std::string listeningLine(const std::string& host, std::uint16_t port) {
    return "corvane: listening on http://" + host + ":" + std::to_string(port) + "/\n";
}

std::string banner(const std::string& host, std::uint16_t port, const std::string& pin, const std::string& token,
                   bool display) {
    const std::string base = "http://" + host + ":" + std::to_string(port) + "/";
    const std::string pairingURL = base + "?token=" + token;
    std::string text = listeningLine(host, port) + "PIN: " + pin + "\n" + "Token: " + token + "\n" +
                       "Pairing URL: " + pairingURL + "\n" + LinkNetworkHelpers::qrCodeTerminalText(pairingURL);
    if (display) text += "Viewer URL: " + base + "display?token=" + token + "\n";
    return text;
}

// The wireless display of `serve --display`: the capture feeding the server's
// display stream, counted for the status line printed once a second.
class DisplayFeed {
public:
    DisplayFeed(LinkCompanionServer& server, PhoneEventCoordinator& phones) : server_(server), phones_(phones) {}
    ~DisplayFeed() { stop(); }
    DisplayFeed(const DisplayFeed&) = delete;
    DisplayFeed& operator=(const DisplayFeed&) = delete;

    // Starts the capture; false, after one line on standard error, when it cannot.
    bool start(const ServeOptions& options) {
        std::optional<std::uint32_t> selected;
        if (!options.display->empty()) {
            const auto number = text::parseInt64(*options.display);
            if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) {
                std::cerr << "corvane: --display takes a monitor number as `corvane displays` lists it\n";
                return false;
            }
            selected = static_cast<std::uint32_t>(*number);
        }
        // The stored choice of source and the portal's token for the screen shared last.
        const LinkStore store(options.dataDirectory ? std::optional<std::filesystem::path>(*options.dataDirectory)
                                                    : std::nullopt);
        const WirelessDisplayConfig stored = store.loadSettings().displayConfig;
        const std::optional<DisplayCaptureSource> source =
            options.capture ? displayCaptureSourceNamed(*options.capture) : stored.captureSource;
        // Without a display connection the capture cannot start; say so before
        // looking for the monitor.
        if (selected && WirelessDisplayStreamService::hasScreenRecordingPermission(source)) {
            const auto displays = WirelessDisplayStreamService::listDisplays(source);
            if (std::none_of(displays.begin(), displays.end(),
                             [&](const DisplayTargetInfo& display) { return display.id == *selected; })) {
                std::cerr << "corvane: there is no display " << *selected << " (`corvane displays` lists them)\n";
                return false;
            }
        }
        WirelessDisplayConfig config(selected, options.fps, text::parseDecimal(options.quality).value_or(0.72),
                                     options.maxWidth, !options.noCursor);
        config.captureSource = source;
        config.portalRestoreToken = stored.portalRestoreToken;
        // Kept so that the next start shares the same screen without asking.
        auto keepToken = [store](const std::string& token) {
            try {
                LinkSettings settings = store.loadSettings();
                settings.displayConfig.portalRestoreToken = token;
                store.saveSettings(settings);
            } catch (const std::exception& error) {
                std::cerr << "corvane: the shared screen could not be remembered: " << error.what() << "\n";
            }
        };
        service_.emplace(WirelessDisplayCaptureOptions{}, std::move(keepToken));
        // On before the first frame, which is not repeated while the screen stays still.
        setStreaming(true);
        try {
            service_->start(
                config,
                [this](std::span<const std::uint8_t> jpeg) {
                    server_.publishDisplayFrame(jpeg);
                    lastFrameBytes_.store(jpeg.size(), std::memory_order_relaxed);
                    framesSent_.fetch_add(1, std::memory_order_relaxed);
                },
                {},
                [this](const std::optional<std::string>& reason) {
                    setStreaming(false, reason);
                    std::cerr << "corvane: the display capture stopped" + (reason ? ": " + *reason : std::string()) + "\n";
                });
        } catch (const WirelessDisplayError& error) {
            setStreaming(false);
            std::cerr << "corvane: " << error.errorDescription() << "\n";
            return false;
        }
        lastStatus_ = std::chrono::steady_clock::now();
        return true;
    }

    void stop() {
        if (service_) service_->stop();
        setStreaming(false);
    }

    // "display: 1200 frames sent, 60.0 fps, last frame 182.4 KB": the rate over the time since the last line.
    std::string statusLine() {
        const auto now = std::chrono::steady_clock::now();
        const auto frames = framesSent_.load(std::memory_order_relaxed);
        const double seconds = std::chrono::duration<double>(now - lastStatus_).count();
        const double fps = seconds > 0 ? static_cast<double>(frames - framesAtLastStatus_) / seconds : 0;
        lastStatus_ = now;
        framesAtLastStatus_ = frames;
        const double kilobytes = static_cast<double>(lastFrameBytes_.load(std::memory_order_relaxed)) / 1000;
        return "display: " + std::to_string(frames) + " frames sent, " + text::formatFixed(fps, 1) + " fps, last frame " +
               text::formatFixed(kilobytes, 1) + " KB\n";
    }

private:
    void setStreaming(bool streaming, const std::optional<std::string>& reason = std::nullopt) {
        server_.setDisplayStreamingActive(streaming, reason);
        phones_.setDisplayStreaming(streaming);
    }

    LinkCompanionServer& server_;
    PhoneEventCoordinator& phones_;
    std::optional<WirelessDisplayStreamService> service_;
    std::atomic<std::uint64_t> framesSent_{0};
    std::atomic<std::size_t> lastFrameBytes_{0};
    std::uint64_t framesAtLastStatus_ = 0;
    std::chrono::steady_clock::time_point lastStatus_;
};

LinkServeOverrides overridesOf(const ServeOptions& options) {
    LinkServeOverrides overrides;
    overrides.port = options.port;
    overrides.pairingPIN = options.pin;
    overrides.sessionToken = options.token;
    if (options.downloadDirectory) {
        overrides.downloadDirectory = std::filesystem::absolute(*options.downloadDirectory).lexically_normal().string();
    }
    if (options.noAuth) overrides.requireAuthentication = false;
    overrides.save = options.save;
    return overrides;
}

// Tells of each store file that could not be used: a line on standard error and, for scripts,
// {"event":"storage","file":...,"problem":...,"keptAs":...,"message":...} among the events.
void reportStorageProblems(const std::vector<LinkStoreLoadReport>& reports, EventPrinter& printer) {
    static constexpr std::array<std::string_view, 4> problems{"unreadable", "notRegularFile", "tooLarge",
                                                              "recordsSkipped"};
    for (const auto& report : reports) {
        std::cerr << "corvane: " << report.errorDescription() << "\n";
        // A person reads standard error already.
        if (printer.isReadable()) continue;
        nlohmann::json record{{"file", report.fileName()},
                              {"problem", problems[static_cast<std::size_t>(report.problem())]},
                              {"message", report.errorDescription(QuorLanguage::en)}};
        if (report.keptAs()) record["keptAs"] = report.keptAs()->string();
        if (report.problem() == LinkStoreLoadReport::Problem::recordsSkipped) {
            record["keptRecords"] = report.keptRecords();
            record["skippedRecords"] = report.skippedRecords();
        }
        printer.print("storage", std::move(record));
    }
}

// Shows the banner with the pairing secrets only on a terminal; otherwise they go
// to a file only the user can read, and standard error names it. Returns that file.
std::optional<std::filesystem::path> showBanner(const std::string& bannerText, const std::string& listening,
                                                EventPrinter& printer, const LinkStore& store) {
    if (printer.isReadable()) {
        printer.write(bannerText);
        return std::nullopt;
    }
    if (isTerminal(STDERR_FILENO)) {
        std::cerr << bannerText << std::flush;
        return std::nullopt;
    }
    const auto file = store.baseDirectory() / LinkStore::pairingFileName;
    const auto ec = store.saveFile(LinkStore::pairingFileName, bannerText);
    std::cerr << listening;
    if (ec) {
        std::cerr << "corvane: "
                  << quorText("the pairing details could not be written to " + file.string() + ": " + ec.message(),
                              "eşleştirme bilgileri " + file.string() + " dosyasına yazılamadı: " + ec.message())
                  << "\n"
                  << std::flush;
        return std::nullopt;
    }
    std::cerr << "corvane: "
              << quorText("the PIN, token and pairing URL are in " + file.string() + " (readable only by you)",
                          "PIN, anahtar ve eşleştirme URL'si " + file.string() + " dosyasında (yalnızca siz okuyabilirsiniz)")
              << "\n"
              << std::flush;
    return file;
}

int runServe(ServeOptions options) {
    const auto startedAt = std::chrono::system_clock::now();
    // Before any thread starts, so that every thread inherits the blocked signals.
    StopSignals stop;
    std::optional<std::filesystem::path> dataDirectory;
    if (options.dataDirectory) dataDirectory = *options.dataDirectory;
    const LinkStore store(dataDirectory);
    // A folder that cannot be written would give new credentials at every start and lose every history.
    if (const auto ec = store.checkWritable()) {
        const std::string folder = store.baseDirectory().string();
        std::cerr << "corvane: "
                  << quorText("the data folder " + folder + " cannot be written: " + ec.message(),
                              "veri klasörüne (" + folder + ") yazılamıyor: " + ec.message())
                  << "\n";
        return 1;
    }
    // Left by a run that was killed while it saved.
    store.removeStaleTemporaries(startedAt);
    const auto printer = std::make_shared<EventPrinter>(!options.json && isTerminal(STDOUT_FILENO));
    ServePhoneReports phoneReports([printer](std::string_view event, nlohmann::json record) {
        printer->print(event, std::move(record));
    });
    // Declared before the server so that they go last, on every way out: the listening stops,
    // then the coordinator writes the waiting saves and clears the tile once the server is gone.
    PhoneEventCoordinator phones{store, QuorSuiteTelemetryBus(), phoneReports};
    QuorSuiteCommandBus commands;
    std::unique_ptr<QuorSuiteObserver> commandListener;
    std::optional<LinkSettings> resolved;
    try {
        resolved = overridesOf(options).resolve(store);
    } catch (const RandomUnavailableError& error) {
        std::cerr << "corvane: cannot create pairing credentials without secure randomness: " << error.what() << "\n";
        return 1;
    }
    // The histories' reports first, as they were read first.
    auto storageReports = phones.takeLoadReports();
    for (auto& report : store.takeLoadReports()) storageReports.push_back(std::move(report));
    const LinkSettings& settings = *resolved;
    if (options.hostName.empty()) options.hostName = machineHostName();

    CompanionServerOptions serverOptions;
    serverOptions.listenAddresses = options.bindAddresses;
    serverOptions.allowedHostNames = options.allowedHosts;
    LinkCompanionServer server(options.hostName, settings.downloadDirectory, settings.requireAuthentication,
                               settings.pairingPIN, settings.sessionToken, serverOptions);
    if (options.clipboard) server.setLatestOutgoingClipboard(utf8::repair(*options.clipboard));
    // The display starts first, so that a display that cannot be streamed ends the command before it listens.
    std::unique_ptr<DisplayFeed> display;
    if (options.display) {
        display = std::make_unique<DisplayFeed>(server, phones);
        if (!display->start(options)) {
            return 1;
        }
    }
    reportStorageProblems(storageReports, *printer);
    ShareQueue shares(server, printer);
    for (const auto& path : options.shares) {
        if (!shares.add(path)) {
            return 1;
        }
    }
    std::uint16_t port = 0;
    try {
        port = server.start(settings.serverPort, !options.noBonjour, serverCallbacks(printer, phones, !options.noRemote));
    } catch (const CompanionServerError& error) {
        std::cerr << "corvane: " << error.errorDescription() << "\n";
        return 1;
    }
    phones.setServerRunning(true);
    // For scripts, standard output carries JSON lines only.
    const std::string host = reachableHost(options.bindAddresses);
    const auto pairingFile =
        showBanner(banner(host, port, settings.pairingPIN, settings.sessionToken, display != nullptr),
                   listeningLine(host, port), *printer, store);
    if (!options.shares.empty()) shares.publish();
    // The desktop app acts on these; here they are only printed.
    // While it listens, suite senders see Corvane running.
    commandListener = commands.startListening(QuorSuiteApp::corvane(), [printer](const QuorSuiteCommandEnvelope& envelope) {
        if (envelope.kind != QuorSuiteCommandKind::linkConnectDevice()) return;
        auto record = nlohmann::json::parse(envelope.encode(), nullptr, false);
        if (!record.is_discarded()) printer->print("command", std::move(record));
    });

    // Phones idle too long leave the tile.
    const std::function<void()> everySecond = [&] {
        phones.refresh();
        if (!display) return;
        if (printer->isReadable())
            printer->write(display->statusLine());
        else
            std::cerr << display->statusLine() << std::flush;
    };
    serveUntilStopped(stop.descriptor(), server, shares, everySecond);
    display.reset();
    server.stop();
    printer->flush(std::chrono::milliseconds(500));
    // The secrets stay in the settings file; this copy was for this run.
    std::error_code ignored;
    if (pairingFile) std::filesystem::remove(*pairingFile, ignored);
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
    setExamples(serve, {"corvane serve", "corvane serve --display", "CORVANE_PIN=482913 corvane serve --port " + std::to_string(LinkSettings::defaultServerPort),
                        "corvane serve --json | jq -c 'select(.event == \"notification\")'"});
    serve->callback([options, &exitStatus] { exitStatus = runServe(*options); });
}

}  // namespace corvane::cli
