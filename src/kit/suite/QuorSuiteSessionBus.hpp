#pragma once

// The suite's system-wide notifications are signals on the D-Bus session bus:
// member "Posted" of interface "com.halvenor.suite.Notifications" at
// "/com/halvenor/suite", whose one string argument is the notification name
// ("com.halvenor.suite.command.corvane", ...). Listeners match on that
// argument. Without a session bus, posting and listening quietly do nothing.

#include <string>
#include <string_view>

namespace corvane::suitebus {

inline constexpr std::string_view kObjectPath = "/com/halvenor/suite";
inline constexpr std::string_view kInterface = "com.halvenor.suite.Notifications";
inline constexpr std::string_view kMember = "Posted";

// Posts one notification; false when there is no session bus.
bool post(std::string_view notificationName);
// Whether a well-known name (an application's bundle identifier) has an owner.
bool nameHasOwner(std::string_view busName);
// org.freedesktop.Application.Activate on the owner of `busName`.
bool activate(std::string_view busName);
// The match rule of a listener for one notification name; empty for a name
// that could not be quoted in a rule.
std::string matchRule(std::string_view notificationName);

}  // namespace corvane::suitebus
