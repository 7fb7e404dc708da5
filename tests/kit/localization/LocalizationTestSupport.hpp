#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/TempDir.hpp"
#include "kit/localization/QuorLocalizationStore.hpp"

namespace corvane {
// Failure messages show languages by tag.
inline void PrintTo(QuorLanguage language, std::ostream* os) { *os << language.rawValue(); }
}  // namespace corvane

namespace corvane::testing {

inline std::filesystem::path lzfseFixture(const std::string& name) {
    return std::filesystem::path(CORVANE_TEST_DIR) / "fixtures" / "lzfse" / name;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Points the preferences, the suite's shared folders and the resources folder
// at an empty temporary home, clears the locale variables and empties the
// shared store's caches, so no test sees the user's files or another test's.
class IsolatedLocalization : public ::testing::Test {
protected:
    IsolatedLocalization() { std::filesystem::create_directories(resourcesDir()); }

    void SetUp() override { resetSharedStore(); }
    void TearDown() override { resetSharedStore(); }

    std::filesystem::path resourcesDir() const { return home_.path() / "resources"; }
    std::filesystem::path dataDir() const { return home_.path() / "data"; }
    std::filesystem::path preferencesFile() const { return home_.path() / "config" / "corvane" / "preferences.json"; }
    const TempDir& home() const { return home_; }

    // Sets LANGUAGE (the list of system languages) for the rest of the test.
    void setSystemLanguages(const std::string& colonSeparated) {
        systemLanguages_.emplace("LANGUAGE", colonSeparated);
    }

private:
    static void resetSharedStore() {
        QuorLocalizationStore::shared().reloadCatalogs();
        QuorLocalizationStore::shared().clearCustomPack();
    }

    TempDir home_;
    ScopedEnv config_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
    ScopedEnv data_{"XDG_DATA_HOME", (home_.path() / "data").string()};
    ScopedEnv resources_{"CORVANE_RESOURCES_DIR", (home_.path() / "resources").string()};
    ScopedEnv language_{"LANGUAGE", std::nullopt};
    ScopedEnv lcAll_{"LC_ALL", std::nullopt};
    ScopedEnv lcMessages_{"LC_MESSAGES", std::nullopt};
    ScopedEnv lang_{"LANG", std::nullopt};
    std::optional<ScopedEnv> systemLanguages_;
};

}  // namespace corvane::testing
