/*
 * Builds the release-policy errors, each pairing a Kind with an English message made from the
 * versions' description() text; the message is fixed at construction.
 */
#include "kit/app/QuorSemVerError.hpp"

namespace corvane {

QuorSemVerError QuorSemVerError::invalidFormat(std::string text) {
    return {Kind::invalidFormat, "Invalid SemVer 2.0.0 string: '" + text + "' (expected MAJOR.MINOR.PATCH)."};
}

QuorSemVerError QuorSemVerError::downgradeNotAllowed(const QuorSemVer& from, const QuorSemVer& to) {
    return {Kind::downgradeNotAllowed, "Version downgrade blocked: " + from.description() + " -> " + to.description() + "."};
}

QuorSemVerError QuorSemVerError::multiStepJumpBlocked(const QuorSemVer& from, const QuorSemVer& to) {
    return {Kind::multiStepJumpBlocked, "Multi-step version jump blocked by Halvenor policy: " + from.description() + " -> " +
                                            to.description() + ". Only +1 increments are permitted."};
}

// Names the requested bump by its raw string, for example 'minor'.
QuorSemVerError QuorSemVerError::unexpectedBumpKind(QuorVersionBumpKind expected, const QuorSemVer& from, const QuorSemVer& to) {
    return {Kind::unexpectedBumpKind, "Transition " + from.description() + " -> " + to.description() +
                                          " does not match requested '" + std::string(rawValue(expected)) + "' bump."};
}

// The language is ignored: every language gets the same stored message.
std::string QuorSemVerError::errorDescription(QuorLanguage) const { return description_; }

}  // namespace corvane
