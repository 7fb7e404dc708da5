/*
 * Maps each message source to the display-style raw value stored in JSON and back by exact match;
 * an out-of-range source reads as Android SMS.
 */
#include "mobile/MobileMessageSource.hpp"

namespace corvane {

std::string_view rawValue(MobileMessageSource source) {
    switch (source) {
        case MobileMessageSource::iMessageSMS: return "iMessage / SMS";
        case MobileMessageSource::whatsApp: return "WhatsApp";
        case MobileMessageSource::androidSMS: return "Android SMS";
    }
    return "Android SMS";
}

std::optional<MobileMessageSource> mobileMessageSourceFromRawValue(std::string_view raw) {
    for (const auto source : allMobileMessageSources)
        if (rawValue(source) == raw) return source;
    return std::nullopt;
}

}  // namespace corvane
