#pragma once

#include <string>
#include <string_view>

// The bytes of a server-sent event stream as the companion server writes them.
namespace corvane::CompanionEventStream {

// The answer head that opens a stream, followed by the ": connected" comment.
std::string_view head();
// "event: <name>\ndata: <payload>\n\n"; the payload is one line of compact JSON.
std::string event(std::string_view name, std::string_view payloadJSON);
// The comment that keeps an idle stream alive.
std::string_view keepalive();

}  // namespace corvane::CompanionEventStream
