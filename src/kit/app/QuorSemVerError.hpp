#pragma once

#include <string>

#include "kit/app/QuorSemVer.hpp"
#include "kit/localization/LocalizedError.hpp"

namespace corvane {

// Violations of the release policy. The texts are English in every language:
// they are meant for release tooling, not for the application's users.
class QuorSemVerError : public LocalizedError {
public:
    enum class Kind { invalidFormat, downgradeNotAllowed, multiStepJumpBlocked, unexpectedBumpKind };

    static QuorSemVerError invalidFormat(std::string text);
    static QuorSemVerError downgradeNotAllowed(const QuorSemVer& from, const QuorSemVer& to);
    static QuorSemVerError multiStepJumpBlocked(const QuorSemVer& from, const QuorSemVer& to);
    static QuorSemVerError unexpectedBumpKind(QuorVersionBumpKind expected, const QuorSemVer& from, const QuorSemVer& to);

    Kind kind() const { return kind_; }
    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

private:
    QuorSemVerError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}
    Kind kind_;
    std::string description_;
};

}  // namespace corvane
