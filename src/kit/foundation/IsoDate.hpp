#pragma once

// Dates in files and on the wire: RFC 3339 in UTC with whole seconds and "Z",
// for example "2026-12-13T09:15:42Z". The logger's form carries milliseconds.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

using TimePoint = std::chrono::system_clock::time_point;

namespace isodate {

// "2026-12-13T09:15:42Z"; fractions of a second are cut off.
std::string format(TimePoint t);
// "2026-12-13T09:15:42.123Z".
std::string formatMillis(TimePoint t);
// Accepts exactly the form that `format` writes; anything else is no date.
std::optional<TimePoint> parse(std::string_view text);
// `t` with the fractions of a second removed (what survives a round trip).
TimePoint wholeSeconds(TimePoint t);

}  // namespace isodate
}  // namespace corvane
