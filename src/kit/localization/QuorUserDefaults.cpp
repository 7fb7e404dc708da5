#include "kit/localization/QuorUserDefaults.hpp"

#include "kit/foundation/Files.hpp"
#include "kit/foundation/XdgDirs.hpp"

namespace corvane {
namespace {

nlohmann::json readValues(const std::filesystem::path& file) {
    const auto content = files::readAll(file);
    if (!content) return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(*content, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

QuorUserDefaults& QuorUserDefaults::standard() {
    static QuorUserDefaults defaults(&QuorUserDefaults::standardLocation);
    return defaults;
}

std::filesystem::path QuorUserDefaults::standardLocation() { return xdg::configHome() / "corvane" / "preferences.json"; }

QuorUserDefaults::QuorUserDefaults(std::function<std::filesystem::path()> location) : location_(std::move(location)) {}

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
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return ec;
    return files::writeAtomically(file, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace corvane
