#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One application of the maker's suite. The table of known applications holds
// Corvane's own entry; the sibling applications add theirs to the same table.
class QuorSuiteApp {
public:
    struct Entry {
        std::string_view rawValue;      // display name, e.g. "Corvane"
        std::string_view symbolName;    // symbol of its live tile
        // Empty: the usual two names, raw value in lower case + "-cli", then the raw value in lower case.
        std::vector<std::string_view> fixedCLIBinaryNames;
    };

    static QuorSuiteApp corvane();
    static const std::vector<QuorSuiteApp>& allCases();
    // Exact match of the raw value.
    static std::optional<QuorSuiteApp> fromRawValue(std::string_view raw);
    // The raw value ignoring ASCII case, for names that people type.
    static std::optional<QuorSuiteApp> named(std::string_view name);

    std::string_view rawValue() const { return entry_->rawValue; }
    std::string_view symbolName() const { return entry_->symbolName; }
    // The raw value in lower case: the stem of its files and notification names.
    std::string lowerName() const;
    // "com.halvenor." + lower name; also its well-known name on the session bus.
    std::string bundleIdentifier() const;
    std::vector<std::string> cliBinaryNames() const;

    // Its desktop entry "<lower name>.desktop" in $XDG_DATA_HOME/applications,
    // then in each $XDG_DATA_DIRS/applications.
    std::optional<std::filesystem::path> installedDesktopEntry() const;
    bool isInstalled() const { return installedDesktopEntry().has_value(); }
    // Its bundle identifier has an owner on the session bus.
    bool isRunning() const;
    // Activates the running application over the session bus, else starts its
    // desktop entry; false when it is neither running nor installed or cannot be started.
    bool launch() const;
    // The first executable of: each extra directory + each binary name; the
    // installed prefix's bin/ and libexec/<lower name>/; ~/.local/bin; then the
    // binary locator.
    std::optional<std::filesystem::path> cliExecutable(const std::vector<std::string>& extraSearchDirectories = {}) const;
    bool isCLIAvailable() const { return cliExecutable().has_value(); }

    friend bool operator==(const QuorSuiteApp& a, const QuorSuiteApp& b) { return a.entry_ == b.entry_; }

private:
    explicit QuorSuiteApp(const Entry* entry) : entry_(entry) {}
    const Entry* entry_;
};

}  // namespace corvane
