/*
 * An error for a server that could not start listening, built only through its two factories: an
 * address-in-use error carries an empty reason, and a listener failure carries its reason. It
 * overrides the description that takes a language and pulls in the base's other overloads with a
 * using declaration.
 */
#pragma once

#include <cstdint>
#include <string>

#include "kit/localization/LocalizedError.hpp"

namespace corvane {

// Why the companion server could not start listening.
class CompanionServerError : public LocalizedError {
public:
    enum class Kind { addressInUse, listenerFailed };

    static CompanionServerError addressInUse(std::uint16_t port) { return {Kind::addressInUse, port, {}}; }
    static CompanionServerError listenerFailed(std::uint16_t port, std::string reason) {
        return {Kind::listenerFailed, port, std::move(reason)};
    }

    Kind kind() const { return kind_; }
    std::uint16_t port() const { return port_; }
    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

private:
    CompanionServerError(Kind kind, std::uint16_t port, std::string reason)
        : kind_(kind), port_(port), reason_(std::move(reason)) {}

    Kind kind_;
    std::uint16_t port_;
    std::string reason_;
};

}  // namespace corvane
