#include "kit/localization/QuorUserDefaults.hpp"

#include <cstdlib>
#include <utility>

#include "kit/foundation/Files.hpp"
#include "kit/foundation/XdgDirs.hpp"

namespace corvane {
namespace {

nlohmann::json readValues(const std::string& file) {
    const auto content = files::readAll(file);
    if (!content) return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(*content, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

QuorUserDefaults& QuorUserDefaults::standard() {
    // Never destroyed: texts in the current language may be asked for during exit.
    static auto* const defaults = new QuorUserDefaults(&QuorUserDefaults::standardLocation);
    return *defaults;
}

std::string QuorUserDefaults::standardLocation() {
    // Building the path costs more than the lookup it serves (the current
    // language is read for many texts): rebuild it only when one of the two
    // variables it depends on changes.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    thread_local std::optional<std::pair<std::string, std::string>> lastEnvironment;
    thread_local std::string lastLocation;
    std::pair<std::string, std::string> environment{config ? config : "", home ? home : ""};
    if (lastEnvironment != environment) {
        lastLocation = (xdg::configHome() / "corvane" / "preferences.json").string();
        lastEnvironment = std::move(environment);
    }
    return lastLocation;
}

QuorUserDefaults::QuorUserDefaults(std::function<std::string()> location) : location_(std::move(location)) {}

nlohmann::json& QuorUserDefaults::loadedValues() const {
    auto file = location_();
    if (loadedFrom_ != file) {
        values_ = readValues(file);
        loadedFrom_ = std::move(file);
    }
    return values_;
}

std::optional<std::string> QuorUserDefaults::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto& values = loadedValues();
    const auto it = values.find(key);
    if (it == values.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::error_code QuorUserDefaults::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    // Read again first: another process may have stored other keys meanwhile.
    auto file = location_();
    values_ = readValues(file);
    loadedFrom_ = file;
    values_[std::string(key)] = std::string(value);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    if (ec) return ec;
    return files::writeAtomically(file, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace corvane
