#pragma once

// What `corvane serve` prints for a person on a terminal: one readable line
// per event ("clipboard from Ayşe's Phone: 12 characters"), instead of the JSON
// lines that scripts read. Pure: a function of the event's JSON record, whose
// texts came from phones and are printed with control characters made visible.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kit/localization/QuorLanguage.hpp"

namespace corvane::cli {

struct ServeEventText {
    // The line for `event` ("clipboard", "notification", "upload", "peer",
    // "remote", "shares", "command"), without its line feed.
    static std::string line(std::string_view event, const nlohmann::json& record, QuorLanguage language);
};

}  // namespace corvane::cli
