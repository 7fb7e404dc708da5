#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

enum class QuorSuiteCommandExecutionStyle { headlessFeature, overlayOrMiniUI, openUI };

std::string_view rawValue(QuorSuiteCommandExecutionStyle style);

// A command that one suite application sends another. The table holds the
// kinds Corvane receives; the sibling applications add theirs to it.
class QuorSuiteCommandKind {
public:
    struct Entry {
        std::string_view rawValue;  // the case name
        QuorSuiteCommandExecutionStyle executionStyle;
    };

    // Connect the device whose address is the payload (opens the studio window).
    static QuorSuiteCommandKind linkConnectDevice();
    static const std::vector<QuorSuiteCommandKind>& allCases();
    static std::optional<QuorSuiteCommandKind> fromRawValue(std::string_view raw);

    std::string_view rawValue() const { return entry_->rawValue; }
    QuorSuiteCommandExecutionStyle executionStyle() const { return entry_->executionStyle; }
    bool isHeadlessFeature() const { return executionStyle() == QuorSuiteCommandExecutionStyle::headlessFeature; }

    friend bool operator==(const QuorSuiteCommandKind& a, const QuorSuiteCommandKind& b) { return a.entry_ == b.entry_; }

private:
    explicit QuorSuiteCommandKind(const Entry* entry) : entry_(entry) {}
    const Entry* entry_;
};

}  // namespace corvane
