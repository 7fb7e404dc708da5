/*
 * Backs each command kind with one entry in a static table, so a kind is just a pointer to its
 * entry. Equality compares entry addresses, and fromRawValue finds a kind by scanning allCases for
 * a matching case name.
 */
#include "kit/suite/QuorSuiteCommandKind.hpp"

#include <array>

namespace corvane {
namespace {

// The array's declared size must match the number of entries listed.
const std::array<QuorSuiteCommandKind::Entry, 1> kKinds{{
    {"linkConnectDevice", QuorSuiteCommandExecutionStyle::openUI},
}};

}  // namespace

std::string_view rawValue(QuorSuiteCommandExecutionStyle style) {
    switch (style) {
        case QuorSuiteCommandExecutionStyle::headlessFeature: return "headlessFeature";
        case QuorSuiteCommandExecutionStyle::overlayOrMiniUI: return "overlayOrMiniUI";
        case QuorSuiteCommandExecutionStyle::openUI: return "openUI";
    }
    // Reached only for a value outside the three enumerators, which then reads as openUI.
    return "openUI";
}

QuorSuiteCommandKind QuorSuiteCommandKind::linkConnectDevice() { return QuorSuiteCommandKind(&kKinds[0]); }

const std::vector<QuorSuiteCommandKind>& QuorSuiteCommandKind::allCases() {
    // Built once, on the first call; fromRawValue scans this list linearly.
    static const std::vector<QuorSuiteCommandKind> cases = [] {
        std::vector<QuorSuiteCommandKind> all;
        for (const auto& entry : kKinds) all.push_back(QuorSuiteCommandKind(&entry));
        return all;
    }();
    return cases;
}

std::optional<QuorSuiteCommandKind> QuorSuiteCommandKind::fromRawValue(std::string_view raw) {
    for (const auto& kind : allCases()) {
        if (kind.rawValue() == raw) return kind;
    }
    return std::nullopt;
}

}  // namespace corvane
