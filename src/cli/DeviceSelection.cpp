/*
 * Decides which device and which positional words a command received, and which serial it acts on.
 * DeviceArguments registers -s and one positional slot per word on a CLI11 command; after parsing,
 * typed() collects the filled slots and splitDeviceWords decides whether the first word is a
 * serial. chooseSerial then takes the first source present: option, typed word, environment, then
 * the sole ready device. phone() adds the mobile rules on top, prefixing ANDROID_SERIAL with
 * "android-", listing ready ids of the allowed platforms and mapping the chosen id to a platform
 * with phoneReference. The option helpers put CORVANE_TOOL_DIRS ahead of the tool search paths.
 */
#include "cli/DeviceSelection.hpp"

#include <algorithm>

#include "cli/HelpFormatter.hpp"
#include "cli/CommandSupport.hpp"
#include "core/android/AndroidADBService.hpp"
#include "kit/foundation/Text.hpp"
#include "mobile/CorvaneMobileCoreBridge.hpp"

namespace corvane::cli {

TypedDeviceWords splitDeviceWords(const std::vector<std::string>& typed, const std::vector<PositionalWord>& words,
                                  const std::function<bool(const std::vector<std::string>&)>& firstIsSerial) {
    // The number of words that must be typed; optional words may be left out from the end.
    const auto required = static_cast<std::size_t>(
        std::count_if(words.begin(), words.end(), [](const PositionalWord& w) { return w.required; }));
    TypedDeviceWords split;
    std::size_t next = 0;
    // More words than the command takes means the surplus first one can only be the serial;
    // otherwise firstIsSerial decides, and only when there is room beyond the required words. For
    // words {A, B optional}: typed {x, y, z} makes x the serial, while {x, y} asks firstIsSerial.
    const bool serialFirst = typed.size() > words.size() ||
                             (typed.size() > required && firstIsSerial && firstIsSerial(typed));
    if (serialFirst && !typed.empty()) split.serial = typed[next++];
    // After taking a serial, too few remain. For two required words {A, B} and typed {x}, 1 < 2
    // and words[1], B, is named; the min keeps the index inside words.
    if (typed.size() - next < required) {
        // Words are filled in order, so the first required word left empty is the missing one.
        const auto& missing = words[std::min(typed.size() - next, words.size() - 1)];
        throw CommandLineError::usage(missing.name + " is required (see --help)",
                                      missing.name + " gerekli (bkz. --help)");
    }
    // Every word position gets a value, the empty string where nothing was typed for it.
    for (std::size_t i = 0; i < words.size(); ++i) split.words.push_back(next < typed.size() ? typed[next++] : "");
    return split;
}

std::string chooseSerial(const std::optional<std::string>& optionSerial, const std::optional<std::string>& wordSerial,
                         const std::optional<std::string>& environmentSerial,
                         const std::function<std::vector<std::string>()>& readySerials, const DeviceChoice& choice) {
    // Option and word may both be given if they agree; only differing values are an error.
    if (optionSerial && wordSerial && *optionSerial != *wordSerial)
        throw CommandLineError::usage("two serials were given (" + *optionSerial + " and " + *wordSerial + "); give one",
                                      "iki seri no verildi (" + *optionSerial + " ve " + *wordSerial + "); birini verin");
    if (optionSerial) return *optionSerial;
    if (wordSerial) return *wordSerial;
    if (environmentSerial) return *environmentSerial;
    // readySerials is called only here, so a typed or environment serial never triggers a device
    // listing.
    const auto ready = readySerials();
    if (ready.size() == 1) return ready.front();
    const std::string& list = choice.listCommand;
    // No device is a failure (status 1); several devices is a usage error (status 2) because -s
    // resolves it.
    if (ready.empty())
        throw CommandLineError::failure("no " + choice.device + " is connected (see " + list + ")",
                                        "bağlı " + choice.deviceTurkish + " yok (bkz. " + list + ")");
    const std::string count = std::to_string(ready.size());
    throw CommandLineError::usage(count + " devices are connected; choose one with -s (see " + list + ")",
                                  count + " cihaz bağlı; -s ile birini seçin (bkz. " + list + ")");
}

namespace {

// The empty string is not hex, so a bare separator never passes a shape check.
bool isHex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool worksWith(const std::vector<MobilePlatform>& platforms, MobilePlatform platform) {
    return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

// The ids (as `corvane mobile devices` prints them) of the ready phones of `platforms`.
std::vector<std::string> readyPhoneIds(const std::vector<MobilePlatform>& platforms) {
    std::vector<std::string> ids;
    if (worksWith(platforms, MobilePlatform::android)) {
        try {
            // The "android-" prefix makes these ids match the mobile listing, and phoneReference
            // reads the platform back from it.
            for (const auto& serial : readyAndroidSerials()) ids.push_back("android-" + serial);
        } catch (const std::exception&) {
            // Without adb a command of both platforms still finds the iPhone; one for Android only says why.
            if (!worksWith(platforms, MobilePlatform::ios)) throw;
        }
    }
    // Only authorized iOS devices count as ready; their id is used as the engine reports it.
    if (worksWith(platforms, MobilePlatform::ios))
        for (const auto& device : CorvaneMobileCoreBridge(mobileToolOptions()).iOSEngine().discoverConnectedDevices())
            if (device.isAuthorized) ids.push_back(device.id);
    return ids;
}

DeviceChoice phoneChoice(const std::vector<MobilePlatform>& platforms) {
    // Stays "phone" unless exactly one platform is given; then the messages name that platform's
    // device.
    DeviceChoice choice{"phone", "telefon", "corvane mobile devices"};
    if (platforms.size() == 1 && platforms[0] == MobilePlatform::android) {
        choice.device = "Android phone";
        choice.deviceTurkish = "Android telefon";
    } else if (platforms.size() == 1) {
        choice.device = choice.deviceTurkish = "iPhone";
    }
    return choice;
}

}  // namespace

PhoneReference phoneReference(const std::string& id, const std::vector<MobilePlatform>& platforms) {
    // 8 and 4 are the lengths of the "android-" and "ios-" prefixes stripped from the identifier.
    if (id.starts_with("android-")) return {MobilePlatform::android, id.substr(8)};
    if (id.starts_with("ios-")) return {MobilePlatform::ios, id.substr(4)};
    // With one platform a bare id belongs to it whatever its shape.
    if (platforms.size() == 1) return {platforms[0], id};
    // A classic UDID is 40 hex characters; the newer one is 25 characters with a dash at index 8,
    // eight hex before it and sixteen after. Anything else is taken as an adb serial.
    const bool classicUDID = id.size() == 40 && isHex(id);
    const bool newerUDID = id.size() == 25 && id[8] == '-' && isHex(id.substr(0, 8)) && isHex(id.substr(9));
    return {classicUDID || newerUDID ? MobilePlatform::ios : MobilePlatform::android, id};
}

// slots_ has one entry for the serial word plus one per word. The heap array keeps the strings at
// fixed addresses, since CLI11 holds references to them, even if DeviceArguments itself is moved.
DeviceArguments::DeviceArguments(CLI::App* command, std::vector<PositionalWord> words, const std::string& serialHelp,
                                 std::function<bool(const std::vector<std::string>&)> firstIsSerial,
                                 const std::string& defaultHelp)
    : words_(std::move(words)), firstIsSerial_(std::move(firstIsSerial)),
      slots_(std::make_unique<std::string[]>(words_.size() + 1)) {
    command->add_option("-s,--serial", option_, serialHelp + " (default: " + defaultHelp + ")")
        ->type_name("SERIAL");
    // Words are checked after parsing: which slot a word fills depends on how many were typed.
    command->add_option("SERIAL", slots_[0], serialHelp + ", when -s is not given")->type_name("");
    for (std::size_t i = 0; i < words_.size(); ++i)
        command->add_option(words_[i].name, slots_[i + 1], words_[i].description + (words_[i].required ? "" : " (optional)"))
            ->type_name("");
    // For words {PACKAGE, FILE optional} the usage shown is "[SERIAL] PACKAGE [FILE]".
    std::string usage = "[SERIAL]";
    for (const auto& word : words_) usage += " " + (word.required ? word.name : "[" + word.name + "]");
    HelpFormatter::setPositionalUsage(command, std::move(usage));
}

TypedDeviceWords DeviceArguments::typed() const {
    std::vector<std::string> values;
    // Empty slots are skipped; because positionals fill in order, the kept values are the words as
    // typed.
    for (std::size_t i = 0; i <= words_.size(); ++i)
        if (!slots_[i].empty()) values.push_back(slots_[i]);
    return splitDeviceWords(values, words_, firstIsSerial_);
}

// Each call reparses the slots, so a too-few-words usage error comes from whichever of words() or
// serial() runs first.
std::vector<std::string> DeviceArguments::words() const { return typed().words; }

std::string DeviceArguments::serial(const std::function<std::vector<std::string>()>& readySerials) const {
    // The plain form reads ANDROID_SERIAL and uses the default "device" messages that point to
    // `corvane devices`.
    return serial(readySerials, environmentValue("ANDROID_SERIAL"), {});
}

std::string DeviceArguments::serial(const std::function<std::vector<std::string>()>& readySerials,
                                    const std::optional<std::string>& environmentSerial,
                                    const DeviceChoice& choice) const {
    // An empty -s value counts as not given.
    return chooseSerial(option_.empty() ? std::nullopt : std::optional(option_), typed().serial, environmentSerial,
                        readySerials, choice);
}

// readyAndroidSerials is passed uncalled, so adb is queried only when no serial was chosen
// otherwise.
std::string DeviceArguments::androidSerial() const { return serial(readyAndroidSerials); }

PhoneReference DeviceArguments::phone(const std::vector<MobilePlatform>& platforms) const {
    std::optional<std::string> environmentSerial;
    // ANDROID_SERIAL is read only when the command works with Android; the prefix makes
    // phoneReference resolve it to Android whatever its shape.
    if (worksWith(platforms, MobilePlatform::android))
        if (const auto serial = environmentValue("ANDROID_SERIAL")) environmentSerial = "android-" + *serial;
    const std::string id =
        serial([&] { return readyPhoneIds(platforms); }, environmentSerial, phoneChoice(platforms));
    auto reference = phoneReference(id, platforms);
    // A prefixed id or one with a UDID shape can name a platform outside `platforms`; that is
    // rejected, and the message names the platform it belongs to.
    if (worksWith(platforms, reference.platform)) return reference;
    // The id may come straight from the command line, so it is escaped before being shown.
    const std::string shown = text::escapeControlCharacters(id);
    if (reference.platform == MobilePlatform::ios)
        throw CommandLineError::usage(shown + " is an iPhone; this command works with Android phones",
                                      shown + " bir iPhone; bu komut Android telefonlarla çalışır");
    throw CommandLineError::usage(shown + " is an Android phone; this command works with iPhones",
                                  shown + " bir Android telefon; bu komut iPhone'larla çalışır");
}

AndroidADBServiceOptions androidServiceOptions() {
    AndroidADBServiceOptions options;
    // Each CORVANE_TOOL_DIRS entry is appended, keeping its order ahead of the service's own
    // search places.
    for (auto& dir : toolDirectoriesFromEnvironment()) options.leadingSearchDirectories.emplace_back(std::move(dir));
    return options;
}

MobileToolOptions mobileToolOptions() {
    MobileToolOptions options;
    options.leadingSearchDirectories = toolDirectoriesFromEnvironment();
    return options;
}

std::vector<std::string> readyAndroidSerials() {
    std::vector<std::string> serials;
    for (const auto& device : AndroidADBService(androidServiceOptions()).listDevices(false))
        if (device.state.isReady()) serials.push_back(device.serial);
    return serials;
}

}  // namespace corvane::cli
