#pragma once

#include <exception>
#include <string>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane {

// Base of every error enumeration whose description is bilingual.
// `what()` gives the English description (for logs and tests).
class LocalizedError : public std::exception {
public:
    virtual std::string errorDescription(QuorLanguage language) const = 0;
    std::string errorDescription() const { return errorDescription(QuorLanguage::current()); }
    const char* what() const noexcept override;

private:
    mutable std::string what_;
};

}  // namespace corvane
