/*
 * Backs what() with the English description, stored in a member so the returned pointer stays
 * valid.
 */
#include "kit/localization/LocalizedError.hpp"

namespace corvane {

const char* LocalizedError::what() const noexcept {
    try {
        what_ = errorDescription(QuorLanguage::en);
    } catch (...) {
        return "error";
    }
    return what_.c_str();
}

}  // namespace corvane
