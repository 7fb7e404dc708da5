#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

// Where a message was read from. The raw value is both the JSON form and the
// text shown for the source (transcripts carry it).
enum class MobileMessageSource { iMessageSMS, whatsApp, androidSMS };

inline constexpr std::array<MobileMessageSource, 3> allMobileMessageSources{
    MobileMessageSource::iMessageSMS, MobileMessageSource::whatsApp, MobileMessageSource::androidSMS};

std::string_view rawValue(MobileMessageSource source);
// Exact match of the raw value, or nothing.
std::optional<MobileMessageSource> mobileMessageSourceFromRawValue(std::string_view raw);

}  // namespace corvane
