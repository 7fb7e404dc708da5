#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Turns the chunks read from the device-log pipe into whole lines. A line (or
// a UTF-8 character) that arrives in two reads is kept until its end comes;
// the unfinished tail is bounded so a child that never writes a line break
// cannot grow it without limit. Lines are trimmed and empty ones dropped.
class AndroidLogLineAssembler {
public:
    static constexpr std::size_t kDefaultTailLimit = 64 * 1024;

    explicit AndroidLogLineAssembler(std::size_t tailLimit = kDefaultTailLimit) : tailLimit_(tailLimit) {}

    // The complete lines that this chunk finishes.
    std::vector<std::string> feed(std::string_view chunk);
    // The kept tail as lines, at the end of the stream.
    std::vector<std::string> finish();

    std::size_t pendingBytes() const { return pending_.size(); }

private:
    std::size_t tailLimit_;
    std::string pending_;
};

}  // namespace corvane
