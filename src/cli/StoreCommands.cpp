// `corvane settings` shows and edits the stored settings; `corvane history`
// lists what phones sent and the devices seen. Both work on the store that
// `corvane serve` and the desktop app use ($XDG_DATA_HOME/Halvenor/Corvane), or the one of --data-dir.
// Texts that phones sent are printed with their control characters made
// visible, so they cannot steer the terminal or forge output lines. A store
// file that could not be used is named on standard error (where the store
// moved it) and makes the exit status 1.

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandNames.hpp"
#include "cli/CommandSupport.hpp"
#include "cli/Commands.hpp"
#include "core/models/LinkModelsJson.hpp"
#include "core/store/LinkSettingsFields.hpp"
#include "core/store/LinkStartAtLogin.hpp"
#include "core/store/LinkStore.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::cli {
namespace {

// Printed in place of the pairing PIN and the session token unless --show-secrets is given. It has
// the same length whatever the secret.
constexpr std::string_view kMasked = "******";
// This key is not one of LinkSettingsFields. It is printed after the stored fields and caught by
// setSetting before any store is opened.
constexpr std::string_view kStartAtLogin = "startAtLogin";
constexpr const char* kDataDirectoryHelp = "Folder for histories and settings (default: $XDG_DATA_HOME/Halvenor/Corvane)";

// CLI11 fills these fields while parsing. The command callbacks read them later through a shared
// pointer.
struct SettingsOptions {
    bool json = false;
    bool showSecrets = false;
    std::string key;
    std::string value;
    std::string dataDirectory;
};

// The store of --data-dir, else the shared one.
LinkStore storeIn(const std::string& dataDirectory) {
    // An empty --data-dir means no override, so nullopt selects the shared store.
    return LinkStore(dataDirectory.empty() ? std::nullopt : std::optional<std::filesystem::path>(dataDirectory));
}

// Tells of every file the loads could not use; whether there was one.
bool reportLoadProblems(const LinkStore& store) {
    // Prints each report with the program prefix on standard error. The return value lets a
    // command that still printed results exit with 1.
    const auto reports = store.takeLoadReports();
    for (const auto& report : reports) std::cerr << "corvane: " << report.errorDescription() << "\n";
    return !reports.empty();
}

int showSettings(const SettingsOptions& options) {
    const LinkStore store = storeIn(options.dataDirectory);
    const auto stored = store.loadStoredSettings();
    const bool problems = reportLoadProblems(store);
    if (!stored) std::cerr << "corvane: no settings saved yet; these are the defaults\n";
    // When nothing is stored, loadSettings supplies the values shown. The note about this goes to
    // standard error, so --json output on standard output stays parseable.
    const auto settings = stored ? *stored : store.loadSettings();
    if (options.json) {
        auto json = settings.toJSON();
        if (!options.showSecrets) {
            // Only this JSON copy is masked. The settings object keeps its values.
            json["pairingPIN"] = kMasked;
            json["sessionToken"] = kMasked;
        }
        std::cout << linkjson::serialize(json, true) << "\n";
        return problems ? 1 : 0;
    }
    for (const auto& field : LinkSettingsFields::describe(settings)) {
        // Only fields flagged isSecret are masked. Every value is escaped before it reaches the
        // terminal.
        const std::string value = field.isSecret && !options.showSecrets ? std::string(kMasked) : field.value;
        std::cout << field.key << ": " << text::escapeControlCharacters(value) << "\n";
    }
    // Read from the current user's autostart entry, not from the store, so --data-dir has no
    // effect on this line.
    std::cout << kStartAtLogin << ": " << (LinkStartAtLogin::forCurrentUser().isEnabled() ? "true" : "false") << "\n";
    return problems ? 1 : 0;
}

// Not kept in the settings file: the autostart entry is the setting.
int setStartAtLogin(const std::string& value) {
    // Accepts only the exact lowercase words. "True" or "1" is a usage error, with the message in
    // both languages.
    if (value != "true" && value != "false") {
        const auto error = LinkSettingsFieldError::invalidValue(std::string(kStartAtLogin), "true or false", "true veya false");
        throw CommandLineError::usage(error.errorDescription(QuorLanguage::en), error.errorDescription(QuorLanguage::tr));
    }
    const auto startAtLogin = LinkStartAtLogin::forCurrentUser();
    // A failed change names the entry path and exits with 1 instead of throwing.
    if (!startAtLogin.setEnabled(value == "true")) {
        std::cerr << "corvane: could not change " << startAtLogin.entryPath().string() << "\n";
        return 1;
    }
    return 0;
}

int setSetting(const SettingsOptions& options) {
    // Checked first, so startAtLogin never reaches LinkSettingsFields::set, which would report it
    // as an unknown key.
    if (options.key == kStartAtLogin) return setStartAtLogin(options.value);
    const LinkStore store = storeIn(options.dataDirectory);
    auto settings = store.loadSettings();
    // Load problems are printed here but, unlike in showSettings, do not change the exit status.
    reportLoadProblems(store);
    std::string value = options.value;
    // A preset is named as everywhere else on the command line: "low-latency-wifi" too.
    if (options.key == "defaultScrcpyPreset") {
        // Accepts the hyphenated spelling, such as low-latency-wifi, and yields the name the
        // settings store.
        const auto preset = names::match(value, names::presetNames());
        // The error lists the hyphenated preset names as the choices.
        if (!preset) throw unknownName("preset", "ön ayar", value, names::hyphenated(names::presetNames()));
        value = *preset;
    }
    try {
        LinkSettingsFields::set(settings, options.key, value);
    } catch (const LinkSettingsFieldError& error) {
        // An unknown key is raised again as unknownName. startAtLogin is added to the list, so the
        // choices include the key handled above.
        if (error.kind() == LinkSettingsFieldError::Kind::unknownKey) {
            auto known = LinkSettingsFields::keys();
            known.emplace_back(kStartAtLogin);
            throw unknownName("setting", "ayar", options.key, known);
        }
        // Any other field error, such as a bad value, becomes a usage error in both languages.
        throw CommandLineError::usage(error.errorDescription(QuorLanguage::en), error.errorDescription(QuorLanguage::tr));
    }
    store.saveSettings(settings);
    // The store logs a failed save; the command says so too.
    if (store.loadStoredSettings() != settings) {
        std::cerr << "corvane: could not save the settings in " << store.baseDirectory().string() << "\n";
        return 1;
    }
    return 0;
}

struct HistoryOptions {
    std::string kind;
    bool json = false;
    // CLI::PositiveNumber keeps this at 1 or more, so the cast in firstRecords never sees a
    // negative number.
    int limit = 20;
    std::string dataDirectory;
};

template <class T>
std::vector<T> firstRecords(std::vector<T> records, int limit) {
    // Keeps the first limit records in the store's order. For example, 30 records with a limit of
    // 20 keep the first 20, and 5 records stay as they are.
    if (records.size() > static_cast<std::size_t>(limit)) records.erase(records.begin() + limit, records.end());
    return records;
}

std::string line(const MirroredNotification& n) {
    std::string text = isodate::format(n.receivedAt) + "  " + n.senderDevice + "  " + n.appName + ": " + n.title;
    if (!n.body.empty()) text += " \u2014 " + n.body;
    // An extracted code is added in brackets after the title and body.
    if (n.extractedOTP) text += "  [code " + *n.extractedOTP + "]";
    return text;
}

std::string line(const ClipboardSyncEntry& e) {
    std::string text =
        isodate::format(e.timestamp) + "  " + std::string(rawValue(e.direction)) + "  " + e.senderName + "  " + e.text;
    // fullTextBytes marks a stored text that was shortened. The line then gets an ellipsis and the
    // full size.
    if (e.fullTextBytes) text += "\u2026  [shortened, " + QuorByteFormatter::format(*e.fullTextBytes) + " in full]";
    return text;
}

std::string line(const LinkFileTransferRecord& t) {
    std::string text = isodate::format(t.timestamp) + "  " + std::string(rawValue(t.direction)) + "  " + t.fileName +
                       "  " + QuorByteFormatter::format(t.sizeBytes) + "  " + t.senderOrTarget;
    // A verification word is added only when a hash was recorded. Without sha256Hex nothing is
    // appended.
    if (t.sha256Hex) text += t.verifiedMatch ? "  verified" : "  not verified";
    return text;
}

std::string line(const PairedDeviceRecord& d) {
    return isodate::format(d.lastConnectedAt) + "  " + d.displayName + "  " + d.platform + "  " + d.addressOrSerial +
           "  " + d.id;
}

template <class T>
int printHistory(const std::vector<T>& all, const HistoryOptions& options, std::string_view emptyText) {
    // The vector is copied into firstRecords, so the loaded list is cut without touching the
    // caller's copy.
    const auto records = firstRecords(all, options.limit);
    if (options.json) {
        std::cout << linkjson::serialize(linkjson::encodeList(records), true) << "\n";
    } else if (records.empty()) {
        std::cout << emptyText << "\n";
    } else {
        // The whole line is escaped, which covers sender names, titles and bodies that came from
        // phones.
        for (const auto& record : records) std::cout << text::escapeControlCharacters(line(record)) << "\n";
    }
    // Always 0. The only failure status comes from the load reports in showHistory.
    return 0;
}

int showHistory(const HistoryOptions& options) {
    const LinkStore store = storeIn(options.dataDirectory);
    // The load runs while the argument to printed is evaluated, so the reports taken here are
    // those of that load. Any report turns the status into 1.
    const auto printed = [&](int status) { return reportLoadProblems(store) ? 1 : status; };
    if (options.kind == "notifications")
        return printed(printHistory(store.loadNotifications(), options, "No notifications yet."));
    if (options.kind == "clipboard")
        return printed(printHistory(store.loadClipboardHistory(), options, "No clipboard entries yet."));
    if (options.kind == "transfers") return printed(printHistory(store.loadTransfers(), options, "No transfers yet."));
    // The KIND check lets only four values through, so "devices" is the one left for the fallback.
    return printed(printHistory(store.loadPairedDevices(), options, "No devices yet."));
}

}  // namespace

void registerStoreCommands(CLI::App& app, int& exitStatus) {
    // The options live in shared pointers captured by the callbacks, because parsing and the
    // callbacks run after this function returns.
    auto settingsOptions = std::make_shared<SettingsOptions>();
    auto* settings = app.add_subcommand("settings", "Show the stored settings (PIN and token masked)");
    settings->add_flag("--json", settingsOptions->json, "Print the settings as JSON");
    settings->add_flag("--show-secrets", settingsOptions->showSecrets, "Show the pairing PIN and session token");
    // Zero or one subcommand: a bare `settings` shows the settings, and `settings set` changes
    // one.
    settings->require_subcommand(0, 1);
    auto* set = settings->add_subcommand("set", "Change one setting, e.g. `corvane settings set serverPort 54421`");
    set->add_option("KEY", settingsOptions->key, "serverPort, pairingPIN, displayConfig.targetFPS, startAtLogin, ...")->required();
    set->add_option("VALUE", settingsOptions->value, "The new value")->required();
    setExamples(settings, {"corvane settings", "corvane settings --json --show-secrets",
                           "corvane settings set serverPort 54421", "corvane settings --data-dir ~/corvane-test"});
    setExamples(set, {"corvane settings set serverPort 54421", "corvane settings set defaultScrcpyPreset low-latency-wifi"});
    // Before or after `set`, as people type it.
    for (auto* command : {settings, set})
        command->add_option("--data-dir", settingsOptions->dataDirectory, kDataDirectoryHelp)->type_name("DIR");
    bindCommand(set, exitStatus, [settingsOptions] { return setSetting(*settingsOptions); });
    // Shows the settings only when no subcommand was given, so `settings set` does not also print
    // them.
    settings->callback([settings, settingsOptions, &exitStatus] {
        if (settings->get_subcommands().empty()) exitStatus = reportingErrors([&] { return showSettings(*settingsOptions); });
    });

    auto historyOptions = std::make_shared<HistoryOptions>();
    auto* history = app.add_subcommand("history", "List received notifications, clipboard texts, transfers or the devices seen, newest first");
    history->add_option("KIND", historyOptions->kind, "notifications, clipboard, transfers or devices")
        ->required()
        ->check([](const std::string& kind) -> std::string {
            const std::vector<std::string> kinds{"notifications", "clipboard", "transfers", "devices"};
            if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return "";
            return unknownName("kind", "tür", kind, kinds).errorDescription();
        });
    history->add_flag("--json", historyOptions->json, "Print the records as a JSON array");
    // capture_default_str puts the default of 20 into the help text.
    history->add_option("--limit", historyOptions->limit, "Show at most this many records")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    history->add_option("--data-dir", historyOptions->dataDirectory, kDataDirectoryHelp)->type_name("DIR");
    setExamples(history, {"corvane history notifications", "corvane history transfers --limit 5",
                          "corvane history devices --json"});
    bindCommand(history, exitStatus, [historyOptions] { return showHistory(*historyOptions); });
}

}  // namespace corvane::cli
