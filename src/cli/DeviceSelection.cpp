#include "cli/DeviceSelection.hpp"

#include <algorithm>

#include "cli/HelpFormatter.hpp"
#include "cli/CommandSupport.hpp"
#include "core/android/AndroidADBService.hpp"

namespace corvane::cli {

TypedDeviceWords splitDeviceWords(const std::vector<std::string>& typed, const std::vector<PositionalWord>& words,
                                  const std::function<bool(const std::vector<std::string>&)>& firstIsSerial) {
    const auto required = static_cast<std::size_t>(
        std::count_if(words.begin(), words.end(), [](const PositionalWord& w) { return w.required; }));
    TypedDeviceWords split;
    std::size_t next = 0;
    const bool serialFirst = typed.size() > words.size() ||
                             (typed.size() > required && firstIsSerial && firstIsSerial(typed));
    if (serialFirst && !typed.empty()) split.serial = typed[next++];
    if (typed.size() - next < required) {
        // Words are filled in order, so the first required word left empty is the missing one.
        const auto& missing = words[std::min(typed.size() - next, words.size() - 1)];
        throw CommandLineError::usage(missing.name + " is required (see --help)",
                                      missing.name + " gerekli (bkz. --help)");
    }
    for (std::size_t i = 0; i < words.size(); ++i) split.words.push_back(next < typed.size() ? typed[next++] : "");
    return split;
}

std::string chooseSerial(const std::optional<std::string>& optionSerial, const std::optional<std::string>& wordSerial,
                         const std::optional<std::string>& environmentSerial,
                         const std::function<std::vector<std::string>()>& readySerials) {
    if (optionSerial && wordSerial && *optionSerial != *wordSerial)
        throw CommandLineError::usage("two serials were given (" + *optionSerial + " and " + *wordSerial + "); give one",
                                      "iki seri no verildi (" + *optionSerial + " ve " + *wordSerial + "); birini verin");
    if (optionSerial) return *optionSerial;
    if (wordSerial) return *wordSerial;
    if (environmentSerial) return *environmentSerial;
    const auto ready = readySerials();
    if (ready.size() == 1) return ready.front();
    if (ready.empty())
        throw CommandLineError::failure("no device is connected (see corvane devices)",
                                        "bağlı cihaz yok (bkz. corvane devices)");
    const std::string count = std::to_string(ready.size());
    throw CommandLineError::usage(count + " devices are connected; choose one with -s (see corvane devices)",
                                  count + " cihaz bağlı; -s ile birini seçin (bkz. corvane devices)");
}

DeviceArguments::DeviceArguments(CLI::App* command, std::vector<PositionalWord> words, const std::string& serialHelp,
                                 std::function<bool(const std::vector<std::string>&)> firstIsSerial)
    : words_(std::move(words)), firstIsSerial_(std::move(firstIsSerial)),
      slots_(std::make_unique<std::string[]>(words_.size() + 1)) {
    command->add_option("-s,--serial", option_, serialHelp + " (default: $ANDROID_SERIAL, else the only device)")
        ->type_name("SERIAL");
    // Words are checked after parsing: which slot a word fills depends on how many were typed.
    command->add_option("SERIAL", slots_[0], serialHelp + ", when -s is not given")->type_name("");
    for (std::size_t i = 0; i < words_.size(); ++i)
        command->add_option(words_[i].name, slots_[i + 1], words_[i].description + (words_[i].required ? "" : " (optional)"))
            ->type_name("");
    std::string usage = "[SERIAL]";
    for (const auto& word : words_) usage += " " + (word.required ? word.name : "[" + word.name + "]");
    HelpFormatter::setPositionalUsage(command, std::move(usage));
}

TypedDeviceWords DeviceArguments::typed() const {
    std::vector<std::string> values;
    for (std::size_t i = 0; i <= words_.size(); ++i)
        if (!slots_[i].empty()) values.push_back(slots_[i]);
    return splitDeviceWords(values, words_, firstIsSerial_);
}

std::vector<std::string> DeviceArguments::words() const { return typed().words; }

std::string DeviceArguments::serial(const std::function<std::vector<std::string>()>& readySerials) const {
    return chooseSerial(option_.empty() ? std::nullopt : std::optional(option_), typed().serial,
                        environmentValue("ANDROID_SERIAL"), readySerials);
}

std::string DeviceArguments::androidSerial() const { return serial(readyAndroidSerials); }

AndroidADBServiceOptions androidServiceOptions() {
    AndroidADBServiceOptions options;
    for (auto& dir : toolDirectoriesFromEnvironment()) options.leadingSearchDirectories.emplace_back(std::move(dir));
    return options;
}

std::vector<std::string> readyAndroidSerials() {
    std::vector<std::string> serials;
    for (const auto& device : AndroidADBService(androidServiceOptions()).listDevices(false))
        if (device.state.isReady()) serials.push_back(device.serial);
    return serials;
}

}  // namespace corvane::cli
