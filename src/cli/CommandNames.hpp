#pragma once

// Names people type: key and preset names in their raw form ("volumeUp") or
// lower-case hyphenated ("volume-up"), and the nearest known name to offer
// for a typing mistake. Pure functions over text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli::names {

// "volumeUp" -> "volume-up", "lowLatencyWifi" -> "low-latency-wifi".
std::string hyphenated(std::string_view rawName);
// Each name hyphenated: the form help shows.
std::vector<std::string> hyphenated(const std::vector<std::string>& rawNames);
// The raw names of the hardware keys and of the mirror presets.
std::vector<std::string> keyNames();
std::vector<std::string> presetNames();
// The raw name that `typed` names, in either form and in any ASCII case.
std::optional<std::string> match(std::string_view typed, const std::vector<std::string>& rawNames);
// The candidate closest to `typed` (edits, a swap of neighbours counting as one),
// when it is close enough to be a typing mistake.
std::optional<std::string> nearest(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace corvane::cli::names
